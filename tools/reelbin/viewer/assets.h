// The page's sources, embedded at build time from page.html, page.css and
// page.js beside this file.
#pragma once

namespace rbtool {

extern const char kViewerPage[];
extern const char kViewerStyle[];
extern const char kViewerScript[];

}  // namespace rbtool
