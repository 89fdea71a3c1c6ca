#include "cli/texts.hpp"

#include <cstdlib>
#include <string>

namespace skiff::cli {
namespace {

constexpr Texts kEnglish{
    .language = "en",
    .usage = "Usage:\n"
             "  skiff [FILE…]                       open the window; the files are uploaded at once\n"
             "  skiff upload [--bucket NAME] PATH…  upload files and folders to a saved bucket\n"
             "               [--notify]             and say how it went in a desktop notification\n"
             "               [--format FORMAT]      links as url, markdown, html, bbcode or custom\n"
             "                                      (the custom template of Settings), this call only\n"
             "  skiff capture [--region X,Y,W,H | --screen N] [--bucket NAME] [--notify]\n"
             "                                      capture the screen and upload the picture\n"
             "  skiff --version                     print the version\n"
             "  skiff --help                        print this help\n"
             "\n"
             "upload sends every file (a folder's files under the folder's name) to the bucket named\n"
             "with --bucket, or to the default bucket of Skiff's Settings, and prints one line per\n"
             "item: its link, in the link format chosen in Settings, or why it failed. The exit\n"
             "status is 0 when every item was uploaded, 1 when any failed, 2 when nothing could start.\n"
             "\n"
             "While Skiff runs, starting it again shows its window, and files given to a new start go\n"
             "to the running Skiff's uploads. upload --notify (for file-manager actions and other\n"
             "launchers without a terminal) hands its files over the same way, with their links copied\n"
             "as Settings say; with no Skiff running it uploads them itself and tells the result in a\n"
             "desktop notification. --bucket with --notify always uploads here, to the bucket named.\n"
             "\n"
             "capture takes the region X,Y,W,H of the desktop (in its pixels at 100 % scale) or the\n"
             "whole screen N (1 is the first) without asking; with neither, it lets you pick a region\n"
             "(in the running Skiff when there is one). The picture is named by the capture name\n"
             "template of Settings, prepared as the Images settings say, uploaded and its link printed.\n",
    .license = "License: {}",
    .misuse = "skiff: {}\nTry \"skiff --help\".",
    .noBuckets = "skiff: no bucket is saved yet: add one in Skiff's Settings",
    .noSuchBucket = "skiff: no saved bucket is named \"{}\" (saved: {})",
    .sameNamedBuckets = "skiff: several saved buckets are named \"{}\": make one the default in Skiff's Settings and leave out --bucket",
    .noDefaultBucket = "skiff: several buckets are saved and none is the default: name one with --bucket ({})",
    .secretUnreadable = "skiff: the secret key of bucket \"{}\" cannot be read: enter it again in Skiff's Settings",
    .storeFailed = "skiff: Skiff's saved data cannot be read: {}",
    .emptyFolder = "skiff: {}: no files to upload",
    .itemFailed = "skiff: failed: {}: {}",
    .skipped = "skiff: skipped: {}: {}",
    .itemKept = "skiff: interrupted: {}: {} (the parts sent are kept: resume it on Skiff's Transfer screen)",
    .itemCancelled = "skiff: cancelled: {}",
    .noLink = "skiff: {} was uploaded, but its link could not be made: {}",
    .progress = "{} of {} items · {} % · {}/s",
    .summary = "{} uploaded, {} failed",
    .notifyUploaded = "{} uploaded; the links are in Skiff's history",
    .runningRefused = "skiff: the Skiff already running did not take this start: {}",
    .runningSilent = "skiff: Skiff is already running but does not answer; quit it and start it again",
    .captureFailed = "skiff: the screen could not be captured: {}",
    .captureCancelled = "skiff: the capture was cancelled",
    .noSuchScreen = "skiff: there is no screen {} (this desktop has {})",
    .regionOutside = "skiff: the region {} is outside the screens",
    .captureKeyUnclaimed = "skiff: the capture's key could not be kept apart from other captures: {}",
};

constexpr Texts kChinese{
    .language = "zh",
    .usage = "用法：\n"
             "  skiff [文件…]                       打开窗口；给出的文件立即上传\n"
             "  skiff upload [--bucket 名称] 路径…  将文件和文件夹上传到已保存的存储桶\n"
             "               [--notify]             并用桌面通知告知结果\n"
             "               [--format 格式]        链接格式：url、markdown、html、bbcode 或 custom\n"
             "                                      （设置中的自定义模板），仅对本次有效\n"
             "  skiff capture [--region X,Y,宽,高 | --screen N] [--bucket 名称] [--notify]\n"
             "                                      截取屏幕并上传图片\n"
             "  skiff --version                     显示版本\n"
             "  skiff --help                        显示本帮助\n"
             "\n"
             "upload 将每个文件（文件夹中的文件放在该文件夹名下）上传到 --bucket 指定的存储桶，\n"
             "未指定时上传到 Skiff 设置中的默认存储桶，并为每一项输出一行：按设置中所选链接格式写出的\n"
             "链接，或失败原因。全部上传成功时退出状态为 0，有任何一项失败时为 1，无法开始时为 2。\n"
             "\n"
             "Skiff 运行时再次启动它会显示其窗口，新启动时给出的文件交给正在运行的 Skiff 上传。\n"
             "upload --notify（供文件管理器操作等没有终端的启动方式使用）同样把文件交给正在运行的\n"
             "Skiff，并按设置复制链接；没有 Skiff 在运行时自行上传，并用桌面通知告知结果。\n"
             "--notify 与 --bucket 一起使用时，总是在此上传到指定的存储桶。\n"
             "\n"
             "capture 不经询问截取桌面的 X,Y,宽,高 区域（按 100% 缩放时的像素）或整个第 N 块屏幕\n"
             "（1 为第一块）；两者都未给出时让你选取区域（有 Skiff 在运行时由它来选取）。图片按设置中的\n"
             "截图命名模板命名，按“图片”设置处理后上传，并输出其链接。\n",
    .license = "许可证：{}",
    .misuse = "skiff：{}\n请运行 \"skiff --help\" 查看用法。",
    .noBuckets = "skiff：还没有保存任何存储桶：请先在 Skiff 的设置中添加",
    .noSuchBucket = "skiff：没有名为“{}”的已保存存储桶（已保存：{}）",
    .sameNamedBuckets = "skiff：有多个名为“{}”的已保存存储桶：请在 Skiff 的设置中将其中一个设为默认，并省略 --bucket",
    .noDefaultBucket = "skiff：已保存多个存储桶且没有默认存储桶：请用 --bucket 指定（{}）",
    .secretUnreadable = "skiff：无法读取存储桶“{}”的私有访问密钥：请在 Skiff 的设置中重新输入",
    .storeFailed = "skiff：无法读取 Skiff 保存的数据：{}",
    .emptyFolder = "skiff：{}：没有可上传的文件",
    .itemFailed = "skiff：失败：{}：{}",
    .skipped = "skiff：已跳过：{}：{}",
    .itemKept = "skiff：已中断：{}：{}（已上传的分块保留：可在 Skiff 的传输页面继续上传）",
    .itemCancelled = "skiff：已取消：{}",
    .noLink = "skiff：{} 已上传，但无法生成其链接：{}",
    .progress = "已完成 {} 项，共 {} 项 · {}% · {}/s",
    .summary = "已上传 {} 项，失败 {} 项",
    .notifyUploaded = "已上传 {} 项；链接在 Skiff 的历史记录中",
    .runningRefused = "skiff：已在运行的 Skiff 未接受本次启动：{}",
    .runningSilent = "skiff：Skiff 已在运行但没有响应；请退出后重新启动",
    .captureFailed = "skiff：无法截取屏幕：{}",
    .captureCancelled = "skiff：截图已取消",
    .noSuchScreen = "skiff：没有第 {} 块屏幕（此桌面共有 {} 块）",
    .regionOutside = "skiff：区域 {} 不在任何屏幕内",
    .captureKeyUnclaimed = "skiff：无法确保截图的对象键不与其他截图重复：{}",
};

}  // namespace

// Returns a reference to a constant, so it stays valid whatever happens to the string passed in.
const Texts& textsFor(std::string_view locale) {
    // Only the first two letters count, and their case matters: "zh_CN.UTF-8" and "zh-TW" give
    // Chinese, while "en_US", "C" and an empty string give English.
    return locale.starts_with("zh") ? kChinese : kEnglish;
}

// Gives a plain "zh" or "en" from a literal, not a view into the environment, so later changes to
// the variables cannot invalidate it.
std::string_view environmentLocale() {
    // The order is the usual precedence of locale variables: the first one that is set decides,
    // even when it is not Chinese. With LC_ALL=C and LANG=zh_CN.UTF-8 the answer is "en".
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        // An unset variable gives null and must be tested before it is read; one set to nothing
        // counts as unset, so the search goes on to the next name.
        if (value && *value) return std::string_view(value).starts_with("zh") ? "zh" : "en";
    }
    // Reached when none of the three variables holds a value.
    return "en";
}

}  // namespace skiff::cli
