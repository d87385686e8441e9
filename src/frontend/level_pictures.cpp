// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontend/level_pictures.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <system_error>
#include <utility>

#include "engine/asset_paths.h"
#include "engine/game.h"
#include "frontend/gl.h"
#include "frontend/renderer.h"

namespace bc::frontend {
namespace {

namespace fs = std::filesystem;

// Bumped when pictures are drawn differently, so old ones are not read back.
constexpr std::uint64_t kPictureFormat = 1;

// FNV-1a, with the running hash passed in so that calls chain: the result for one string is the
// start for the next.
std::uint64_t fnv1a(std::uint64_t h, const std::string& bytes) {
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

// A file that cannot be read gives an empty string, which cacheFile() takes as no picture name.
std::string bytesOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace

LevelPictures::LevelPictures(const Registry& registry, fs::path assetsDir, fs::path cacheDir,
                             std::function<void(const std::string&)> log)
    : registry_(registry),
      assetsDir_(std::move(assetsDir)),
      cacheDir_(std::move(cacheDir)),
      log_(std::move(log)) {
  // Any prefab may change how a level looks: all of them are in every picture's name.
  std::vector<fs::path> prefabs;
  std::error_code ec;
  // A folder that cannot be opened sets ec and ends the loop, leaving the key made from the
  // prefabs listed so far.
  for (auto it = fs::directory_iterator(assets::prefabs(assetsDir_), ec);
       !ec && it != fs::directory_iterator(); it.increment(ec))
    if (it->path().extension() == ".json") prefabs.push_back(it->path());
  // Directory order is unspecified, and the chained hash depends on order: unsorted, the same
  // prefabs could give another key and miss the kept pictures.
  std::sort(prefabs.begin(), prefabs.end());
  prefabsKey_ = 14695981039346656037ull ^ kPictureFormat;
  for (auto& p : prefabs) prefabsKey_ = fnv1a(prefabsKey_, p.filename().string() + bytesOf(p));
}

// Needs the GL context that made the atlas to be current still.
LevelPictures::~LevelPictures() {
  if (atlas_) glDeleteTextures(1, &atlas_);
}

// A level without a slot gets an empty Picture. The row is found by integer division before the
// change to float, so the edges fall exactly on cells; the locked twin is the next cell, as
// upload() lays them out.
LevelPictures::Picture LevelPictures::picture(int level) const {
  auto it = slots_.find(level);
  if (it == slots_.end()) return {};
  auto u = [](int slot, int i) { return float(slot % kColumns + i) / kColumns; };
  auto v = [](int slot, int i) { return float(slot / kColumns + i) / kRows; };
  int open = it->second, locked = open + 1;
  return {atlas_,       u(open, 0),   v(open, 0),   u(open, 1),  v(open, 1),
          u(locked, 0), v(locked, 0), u(locked, 1), v(locked, 1)};
}

// An empty path means the level is neither read from nor written to disk. Needs game_ for the
// scene table, so makeNext() creates it first.
fs::path LevelPictures::cacheFile(int level) const {
  if (cacheDir_.empty()) return {};
  if (!game_) return {};
  const auto& table = game_->sceneTable();
  if (level < 0 || level >= static_cast<int>(table.size()) || table[level].empty()) return {};
  std::string bytes = bytesOf(assets::scenes(assetsDir_) / table[level]);
  if (bytes.empty()) return {};
  char name[64];
  // The hash covers the prefabs and then the scene's bytes, so changing either gives a new name
  // and the old picture is no longer found.
  std::snprintf(name, sizeof name, "%02d-%016llx.png", level,
                static_cast<unsigned long long>(fnv1a(prefabsKey_, bytes)));
  return cacheDir_ / name;
}

// Deals with at most one level a call, in the order given, so the caller can spread the work. True
// means a level was handled, even if it failed; false means none is left or drawing is broken.
bool LevelPictures::makeNext(const std::vector<int>& levels) {
  if (broken_) return false;
  auto next = std::find_if(levels.begin(), levels.end(),
                           [this](int l) { return !slots_.count(l) && !failed_.count(l); });
  if (next == levels.end()) return false;
  int level = *next;
  if (!game_) {
    GameOptions go;
    go.assetsDir = assetsDir_;
    game_ = std::make_unique<Game>(registry_, go);
    game_->setLogSink([](const std::string&) {});  // a level's own lines are the player's game's
    game_->loadSceneTable();
  }
  Image img;
  std::string error;
  // A kept picture of another size counts as missing: it is drawn again and replaces the old file.
  fs::path file = cacheFile(level);
  if (!file.empty() && fs::exists(file) && readPng(file, img, error) && img.width == kWidth &&
      img.height == kHeight) {
    ++read_;
  } else if (draw(level, img)) {
    ++drawn_;
    if (!file.empty()) {
      std::error_code ec;
      fs::create_directories(cacheDir_, ec);
      // Written whole under another name first: a run that stops midway leaves no half picture.
      fs::path part = file;
      part += ".part";
      if (writePng(part, img, error)) {
        fs::rename(part, file, ec);
      } else {
        // Said once: the pictures stay in memory for this run and are drawn again the next.
        log_("level pictures not kept: " + error);
        // With no folder, cacheFile() returns an empty path for the remaining levels.
        cacheDir_.clear();
      }
    }
  } else {
    // Remembered so that later calls go on to the next level instead of trying this one again.
    failed_.insert(level);
    return true;
  }
  if (!upload(level, img)) failed_.insert(level);
  return true;
}

bool LevelPictures::draw(int level, Image& out) {
  if (!renderer_) {
    renderer_ = std::make_unique<Renderer>();
    std::string error;
    // A renderer or canvas that cannot be set up ends drawing for good through broken_, while a
    // scene that does not load costs only its own level.
    if (!renderer_->init(error, Shading::of(Quality::High)) || !canvas_.ensure(kWidth, kHeight)) {
      log_("no level pictures: " + (error.empty() ? std::string("no framebuffer") : error));
      broken_ = true;
      return false;
    }
  }
  if (!game_->loadScene(level)) return false;
  // The level is pictured after kFramesIn steps of a sixtieth of a second, not as it stands just
  // after loading.
  for (int i = 0; i < kFramesIn; ++i) game_->frame(1.0 / 60);
  renderer_->prepare(game_->scene(), game_->time().time, 0, Viewport{0, 0, kWidth, kHeight}, kWidth,
                     kHeight);
  renderer_->draw(canvas_.framebuffer());
  std::vector<std::uint8_t> flipped(std::size_t(kWidth) * kHeight * 3);
  GLint align = 4;
  glGetIntegerv(GL_PACK_ALIGNMENT, &align);
  // The buffer has no padding between rows. Under the usual alignment of 4, a row whose bytes are
  // not a multiple of 4 would be padded and the read would run past the end.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, canvas_.framebuffer());
  glReadPixels(0, 0, kWidth, kHeight, GL_RGB, GL_UNSIGNED_BYTE, flipped.data());
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, align);
  out.width = kWidth;
  out.height = kHeight;
  out.rgb.resize(flipped.size());
  std::size_t stride = std::size_t(kWidth) * 3;
  // GL reads the bottom row first and the image keeps its top row first, so row 0 is copied from
  // row kHeight - 1.
  for (int y = 0; y < kHeight; ++y)
    std::copy_n(&flipped[(kHeight - 1 - y) * stride], stride, &out.rgb[y * stride]);
  return glGetError() == GL_NO_ERROR;
}

bool LevelPictures::upload(int level, const Image& img) {
  // Each level takes two neighbouring cells, open at the even slot and locked after it: the third
  // level gets 4 and 5. A full atlas refuses the level.
  int slot = 2 * static_cast<int>(slots_.size());
  if (slot + 1 >= kColumns * kRows) return false;
  // The square the button shows, and the same dimmed to grey for a locked level (baked here, so
  // the menu draws one picture a button and nothing over it).
  constexpr float kAcross = 0.7f, kMiddle = 0.55f;
  // The side is a share of the width and the centre a share of the height. A 200 by 200 picture
  // gives side 140, x0 30 and y0 110 - 70 = 40. The side must not exceed the height, or the
  // clamp's bounds would cross.
  int side = static_cast<int>(kAcross * img.width);
  int x0 = (img.width - side) / 2;
  int y0 = std::clamp(static_cast<int>(kMiddle * img.height) - side / 2, 0, img.height - side);
  std::vector<std::uint8_t> open(std::size_t(kSquare) * kSquare * 3), locked(open.size());
  for (int y = 0; y < kSquare; ++y)
    for (int x = 0; x < kSquare; ++x) {
      // Takes the nearest source pixel. Multiplying before dividing keeps the fraction, and x
      // below kSquare keeps the offset below side.
      const std::uint8_t* p = img.at(x0 + x * side / kSquare, y0 + y * side / kSquare);
      std::size_t at = (std::size_t(y) * kSquare + x) * 3;
      float grey = 0.3f * p[0] + 0.59f * p[1] + 0.11f * p[2];
      const float veil[3] = {70, 74, 82};
      for (int c = 0; c < 3; ++c) {
        open[at + c] = p[c];
        float g = 0.4f * p[c] + 0.6f * grey;
        // Black becomes 43, 45, 50 and white 119, 122, 127, so a locked picture keeps its shapes
        // at low contrast.
        locked[at + c] =
            static_cast<std::uint8_t>(std::clamp(0.3f * g + 0.62f * veil[c], 0.0f, 255.0f));
      }
    }
  // The binding and alignment are put back at the end, since other drawing code shares this GL
  // state.
  GLint last = 0, align = 4;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &last);
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &align);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  if (!atlas_) {
    glGenTextures(1, &atlas_);
    glBindTexture(GL_TEXTURE_2D, atlas_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Only reserves storage; picture() hands out a cell only after its level has a slot.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, kSquare * kColumns, kSquare * kRows, 0, GL_RGB,
                 GL_UNSIGNED_BYTE, nullptr);
  }
  glBindTexture(GL_TEXTURE_2D, atlas_);
  for (int i = 0; i < 2; ++i)
    glTexSubImage2D(GL_TEXTURE_2D, 0, ((slot + i) % kColumns) * kSquare,
                    ((slot + i) / kColumns) * kSquare, kSquare, kSquare, GL_RGB, GL_UNSIGNED_BYTE,
                    i ? locked.data() : open.data());
  glPixelStorei(GL_UNPACK_ALIGNMENT, align);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(last));
  slots_[level] = slot;
  return glGetError() == GL_NO_ERROR;
}

}  // namespace bc::frontend
