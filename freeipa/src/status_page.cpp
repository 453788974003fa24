/*
 * Takes the message out of an HTML error page by plain searching, without parsing the HTML. The
 * span between the first opening tag and the next closing one is cut to a maximum length and its
 * entities are decoded in one pass.
 */
#include "status_page.h"

#include <array>
#include <utility>

namespace freeipa::detail {

namespace {

// The entities Python's html.escape writes.
constexpr std::array<std::pair<std::string_view, char>, 6> kEntities = {{
    {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#x27;", '\''}, {"&#39;", '\''},
}};

// Bounds what a page can put into an error text.
constexpr size_t kMaxMessage = 512;

}  // namespace

std::string StatusPageMessage(std::string_view page) {
  constexpr std::string_view kOpen = "<strong>", kClose = "</strong>";
  const size_t open = page.find(kOpen);
  if (open == std::string_view::npos) return "";
  const size_t from = open + kOpen.size();
  const size_t close = page.find(kClose, from);
  if (close == std::string_view::npos) return "";
  // The cut comes before decoding, and decoding only shortens, so the result is at most 512 bytes.
  std::string_view raw = page.substr(from, std::min(close - from, kMaxMessage));
  std::string out;
  for (size_t i = 0; i < raw.size();) {
    bool decoded = false;
    if (raw[i] == '&') {
      for (const auto& [entity, c] : kEntities) {
        if (raw.substr(i, entity.size()) == entity) {
          out += c;
          // Skipping the whole entity keeps its result from being decoded again: "&amp;lt;"
          // becomes "&lt;", not "<".
          i += entity.size();
          decoded = true;
          break;
        }
      }
    }
    // An ampersand that starts no known entity is copied as it stands.
    if (!decoded) out += raw[i++];
  }
  return out;
}

}  // namespace freeipa::detail
