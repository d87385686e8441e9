// The simulated advertising SDK. Filled in with the advertising work.
#pragma once
