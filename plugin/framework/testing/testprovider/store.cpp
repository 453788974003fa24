/*
 * Keeps each object as one JSON file, placed by kind and identifier below the store directory.
 * Reading, writing and removing all take their path from PathOf, so they agree on where an object
 * lives. Nothing is cached between calls, so a test that edits or deletes a file sees the effect
 * at the next call.
 */
#include "plugin/framework/testing/testprovider/store.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fwtest {

namespace fs = std::filesystem;

std::string Store::PathOf(const std::string& kind, const std::string& id) const {
  // Identifiers may hold "/": keep them inside one file name.
  std::string name;
  // Kind "thing" with id "a/b" gives thing/a%b.json.
  for (char c : id) name += (c == '/' ? '%' : c);
  return (fs::path(dir_) / kind / (name + ".json")).string();
}

tf::Result<std::optional<std::string>> Store::Get(const std::string& kind, const std::string& id) const {
  std::ifstream in(PathOf(kind, id));
  if (!in) return std::optional<std::string>();
  std::stringstream text;
  text << in.rdbuf();
  return std::optional<std::string>(text.str());
}

tf::Result<bool> Store::Put(const std::string& kind, const std::string& id, const std::string& json,
                            bool create) const {
  std::string path = PathOf(kind, id);
  std::error_code ec;
  fs::create_directories(fs::path(path).parent_path(), ec);
  if (ec) return tf::Error("creating the store: " + ec.message());
  if (create && fs::exists(path, ec)) return tf::Error(kind + " " + id + " already exists");
  std::string tmp = path + ".tmp";
  {
    // The inner block ends the stream's life, so the file is flushed and closed before the rename
    // puts it in place.
    std::ofstream out(tmp, std::ios::trunc);
    out << json;
    if (!out) return tf::Error("writing " + kind + " " + id);
  }
  fs::rename(tmp, path, ec);
  if (ec) return tf::Error("writing " + kind + " " + id + ": " + ec.message());
  return true;
}

tf::Result<bool> Store::Remove(const std::string& kind, const std::string& id) const {
  std::error_code ec;
  bool removed = fs::remove(PathOf(kind, id), ec);
  if (ec) return tf::Error("removing " + kind + " " + id + ": " + ec.message());
  return removed;
}

}  // namespace fwtest
