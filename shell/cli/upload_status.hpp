// The exit statuses of `skiff upload`.
#pragma once

namespace skiff::cli {

constexpr int kAllUploaded = 0;
constexpr int kSomeFailed = 1;   // any item failed or was cancelled
constexpr int kCannotStart = 2;  // nothing could start

}  // namespace skiff::cli
