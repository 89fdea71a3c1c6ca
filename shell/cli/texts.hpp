// The command line's own texts, in the language the window is set to (or,
// before the settings are read, the one the environment names).
#pragma once

#include <string_view>

namespace skiff::cli {

struct Texts {
    std::string_view language;          // "en" or "zh", for the engine's texts (engine_texts.hpp)
    std::string_view usage;
    std::string_view license;           // --version's second line: {} = the SPDX id
    std::string_view misuse;            // {} = what is wrong
    std::string_view noBuckets;
    std::string_view noSuchBucket;      // {} = the name, {} = the saved names
    std::string_view sameNamedBuckets;  // {} = the name
    std::string_view noDefaultBucket;   // {} = the saved names
    std::string_view secretUnreadable;  // {} = the bucket's name
    std::string_view storeFailed;       // {} = the store's error
    std::string_view emptyFolder;       // {} = the folder
    std::string_view itemFailed;        // {} = the key or path, {} = the engine's text
    std::string_view skipped;           // {} = the path left out of a folder, {} = why
    std::string_view itemKept;          // the same, for an upload kept to be resumed
    std::string_view itemCancelled;     // {} = the key
    std::string_view noLink;            // {} = the key, {} = why
    std::string_view progress;          // {} of {} items, {} %, {} speed
    std::string_view summary;           // {} uploaded, {} failed
    std::string_view notifyUploaded;    // upload --notify: {} uploaded
    std::string_view runningRefused;    // {} = the running Skiff's reason
    std::string_view runningSilent;
    std::string_view captureFailed;     // {} = why
    std::string_view captureCancelled;
    std::string_view noSuchScreen;      // {} = the number asked, {} = how many there are
    std::string_view regionOutside;     // {} = the region as given
    std::string_view captureKeyUnclaimed;  // {} = why
};

// "zh…" gives Chinese, anything else English.
const Texts& textsFor(std::string_view locale);
// The language of LC_ALL, LC_MESSAGES or LANG, as far as it is Chinese or not.
std::string_view environmentLocale();

}  // namespace skiff::cli
