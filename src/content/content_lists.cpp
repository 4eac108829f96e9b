/*
 * Lists maps and player models by walking the search path, taking pack directories from memory and
 * loose folders from disk. Both listers push each hit to the front of a deque, so the directory
 * searched last comes first in an unfiltered result. The multiplayer filter looks each map up
 * again by name, so it reads the copy the search path would open, whichever record it came from.
 * Pack pointers in the records are borrowed and last only as long as the search path keeps that
 * entry.
 */
#include "content/content_lists.h"

#include <algorithm>
#include <cctype>
#include <deque>

#include "content/byte_order.h"
#include "content/file_layer.h"
#include "content/file_system.h"
#include "content/path_resolve.h"
#include "content/token.h"
#include "platform/atomic_file.h"
#include "platform/text_util.h"
#include "base/launcher.h"
#include "base/param_text.h"

namespace kv {

namespace {

constexpr size_t kMapHeaderSize = 124;
constexpr uint32_t kMaxEntityText = 16777216;

// `ext` includes its dot. A dot in a folder name does not count: in "maps.old/foo" the dot at 4
// lies before the slash at 8, so there is no extension.
bool HasExtension(std::string_view name, std::string_view ext) {
  size_t dot = name.rfind('.');
  size_t slash = name.find_last_of("/\\");
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return false;
  std::string_view e = name.substr(dot);
  return EqualNoCase(e, ext);
}

// In Vellum content mode the current game directory may carry a list of
// its multiplayer maps; every listed map that can be opened counts.
std::vector<MapRecord> VellumMapList() {
  std::vector<MapRecord> out;
  const std::string dir = Launcher().game_dir;
  std::string text;
  if (!ReadWholeFile(ResolvePath(dir + "/VELLUMmpLst.txt"), text)) return out;
  CToken tok(text);
  tok.SetQuotedMode(true);
  tok.SetCommentMode(true);
  for (;;) {
    const std::string name = tok.NextToken();
    if (name.empty()) break;
    // Opened straight under the game directory, not through COM_FindFile, so a map that exists
    // only inside a pack does not count.
    if (ContentFile::Open(dir + "/maps/" + name + ".bsp", "rb"))
      out.push_back({"maps/" + name + ".bsp", dir, kMapNotBase, nullptr});
  }
  return out;
}

}  // namespace

bool ParseMapHeader(const unsigned char* data, size_t size, uint32_t* offset, uint32_t* length) {
  if (size < kMapHeaderSize) return false;
  uint32_t version = ReadLE32(data);
  if (version != 29 && version != 30) return false;
  *offset = ReadLE32(data + 4);
  *length = ReadLE32(data + 8);
  // The offset is left unchecked, since the file size is not known here; IsMultiplayerMap tests
  // both against it.
  return *length <= kMaxEntityText;
}

bool IsMultiplayerMap(std::string_view name, std::string_view entity) {
  std::unique_ptr<ContentFile> f;
  if (COM_FindFile(name, nullptr, &f) < 0 || !f) return false;
  unsigned char header[kMapHeaderSize];
  uint32_t offset = 0, length = 0;
  if (f->Read(header, 1, sizeof header) != sizeof header || !ParseMapHeader(header, sizeof header, &offset, &length))
    return false;
  // Added in 64 bits: offset 4294967290 plus length 10 would wrap to 4 in 32 bits and pass.
  if (static_cast<int64_t>(offset) + length > f->Size() || f->Seek(offset, 0) != 0) return false;
  std::string text(length, '\0');
  if (length && f->Read(text.data(), 1, length) != length) return false;
  return text.find(entity) != std::string::npos;
}

std::vector<MapRecord> ListMaps(bool multiplayer_only, int kinds, const ContentModValues& mod) {
  if (!SearchPathReady()) InitSearchPath();
  if (multiplayer_only && FindSwitch("-vellum")) {
    std::vector<MapRecord> listed = VellumMapList();
    // `kinds` plays no part here; an empty list falls through to the normal search.
    if (!listed.empty()) return listed;
  }
  std::deque<MapRecord> found;  // newest first, like the original list
  for (const SearchPathEntry* e : SearchPath()) {
    int not_base = e->base ? 0 : kMapNotBase;
    if (e->pack && (kinds & kMapKindPack)) {
      for (const PackEntry& pe : e->pack->entries) {
        if (!StartsWithNoCase(pe.name, "maps") || !HasExtension(pe.name, ".bsp")) continue;
        if (PathExists(e->dir_path + "/" + pe.name)) continue;  // the loose copy wins
        found.push_front({"maps/" + FileBase(pe.name) + ".bsp", e->dir_name, kMapInPack | not_base, e->pack.get()});
      }
    } else if (!e->pack && (kinds & kMapKindLoose)) {
      for (const FindEntry& fe : FindFiles(e->dir_path + "/maps/*.bsp")) {
        if (fe.is_dir) continue;
        found.push_front({"maps/" + fe.name, e->dir_name, not_base, nullptr});
      }
    }
  }
  std::vector<MapRecord> out;
  if (!multiplayer_only) return {found.begin(), found.end()};
  std::string entity = mod.mpentity.empty() ? "info_player_deathmatch" : mod.mpentity;
  // Walking backwards undoes push_front: hits a, b, c are stored c, b, a and returned that way
  // unfiltered, but are tested and returned as a, b, c here.
  for (auto it = found.rbegin(); it != found.rend(); ++it)
    if (IsMultiplayerMap(it->name, entity)) out.push_back(*it);
  return out;
}

std::vector<ModelRecord> ListModels(const ContentModValues& mod) {
  if (mod.nomodels) return {};
  if (!SearchPathReady()) InitSearchPath();
  std::string model_dir = mod.gamedir.empty() ? kBaseGameDir : mod.gamedir;
  std::deque<ModelRecord> found;
  for (const SearchPathEntry* e : SearchPath()) {
    if (e->pack) {
      for (const PackEntry& pe : e->pack->entries) {
        if (!StartsWithNoCase(pe.name, "models/player") || !HasExtension(pe.name, ".bmp")) continue;
        std::string base = FileBase(pe.name);
        std::string folder = "models/player/" + base;
        // Only a bitmap named after its folder counts: "models/player/gina/gina.bmp" passes, while
        // "models/player/gina/skin.bmp" gives the folder "models/player/skin" and is skipped.
        if (!StartsWithNoCase(pe.name, folder + "/" + base)) continue;
        // With a loose model there, the folder scan of the directory entry lists the same name, so
        // the pack's entry would be a duplicate.
        if (PathExists(e->dir_path + "/" + folder + "/" + base + ".mdl")) continue;
        found.push_front({AsciiLowered(folder + "/" + base + ".bmp"), e->dir_name, 1, e->pack.get()});
      }
    } else {
      for (const FindEntry& fe : FindFiles(e->dir_path + "/models/player/*.*")) {
        if (!fe.is_dir || fe.name.empty() || fe.name[0] == '.') continue;
        found.push_front({AsciiLowered("models/player/" + fe.name + "/" + fe.name + ".bmp"), e->dir_name, 0, nullptr});
      }
    }
  }
  std::vector<ModelRecord> out(found.begin(), found.end());
  bool any_from_model_dir = std::any_of(out.begin(), out.end(),
                                        [&](const ModelRecord& r) { return SamePathName(r.dir_name, model_dir); });
  // One model from the mod's own directory hides those of other directories; with none, the whole
  // list stays.
  if (any_from_model_dir)
    std::erase_if(out, [&](const ModelRecord& r) { return !SamePathName(r.dir_name, model_dir); });
  return out;
}

}  // namespace kv
