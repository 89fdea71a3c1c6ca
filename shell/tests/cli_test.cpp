// The command line: which arguments open the window and which run a command,
// and links written exactly as the pages write them (the cases are shared
// with the pages' tests).
#include <gtest/gtest.h>

#include <fstream>
#include <tuple>

#include <nlohmann/json.hpp>

#include "cli/bucket_args.hpp"
#include "cli/command_line.hpp"
#include "cli/engine_texts.hpp"
#include "cli/link_text.hpp"

namespace skiff::cli {
namespace {

using Mode = CommandLine::Mode;

// One command line with all that should be read from it. The rows fill the fields by position, so
// a row that names a format must give notify as well, and a new field belongs at the end with a
// default.
struct LineCase {
    std::vector<std::string> args;
    Mode mode;
    std::string bucket;
    std::vector<std::string> paths;
    bool notify = false;
    std::string format;
};

TEST(CommandLine, ChoosesTheWindowOrACommand) {
    // The first argument decides: without a known command word or option the window opens, even
    // for a file name such as photo.png. For an upload, options may stand before, between or after
    // the paths.
    const LineCase cases[] = {
        {{}, Mode::Window, "", {}},
        // Qt's and the web view's own options still open the window.
        {{"-platform", "offscreen"}, Mode::Window, "", {}},
        {{"--remote-debugging-port=9222"}, Mode::Window, "", {}},
        {{"photo.png"}, Mode::Window, "", {}},
        {{"--version"}, Mode::Version, "", {}},
        {{"-V"}, Mode::Version, "", {}},
        {{"--help"}, Mode::Help, "", {}},
        {{"-h"}, Mode::Help, "", {}},
        {{"upload", "a.png", "dir"}, Mode::Upload, "", {"a.png", "dir"}},
        {{"upload", "--bucket", "photos", "a.png"}, Mode::Upload, "photos", {"a.png"}},
        {{"upload", "a.png", "--bucket=photos"}, Mode::Upload, "photos", {"a.png"}},
        // After "--" everything is a path, also what looks like an option; "-" alone is a path.
        {{"upload", "--", "--bucket", "-x"}, Mode::Upload, "", {"--bucket", "-x"}},
        {{"upload", "-"}, Mode::Upload, "", {"-"}},
        {{"upload", "--notify", "a.png"}, Mode::Upload, "", {"a.png"}, true},
        {{"upload", "a.png", "--notify", "--bucket", "photos"}, Mode::Upload, "photos", {"a.png"}, true},
        {{"upload", "--", "--notify"}, Mode::Upload, "", {"--notify"}},
        {{"upload", "--format", "markdown", "a.png"}, Mode::Upload, "", {"a.png"}, false, "markdown"},
        {{"upload", "a.png", "--format=bbcode", "--notify"}, Mode::Upload, "", {"a.png"}, true, "bbcode"},
        {{"upload", "--", "--format=url"}, Mode::Upload, "", {"--format=url"}},
    };
    // All five fields are compared for every row, so an option that leaks into another field is
    // caught too, such as a "--notify" after "--" that still switched notify on.
    for (const LineCase& c : cases) {
        const CommandLine line = parseCommandLine(c.args);
        SCOPED_TRACE(testing::PrintToString(c.args));
        EXPECT_EQ(line.mode, c.mode);
        EXPECT_EQ(line.bucket, c.bucket);
        EXPECT_EQ(line.paths, c.paths);
        EXPECT_EQ(line.notify, c.notify);
        EXPECT_EQ(line.format, c.format);
    }
}

TEST(CommandLine, FindsTheFilesAWindowStartWasGiven) {
    // The first "--" ends the switches and is dropped itself; a second one is an ordinary file
    // name, as is anything with a leading dash after the first. A "-" alone is left out here,
    // although an upload takes it as a path.
    const std::pair<std::vector<std::string>, std::vector<std::string>> cases[] = {
        {{}, {}},
        {{"/home/a/photo.png", "notes.txt"}, {"/home/a/photo.png", "notes.txt"}},
        // The web view's switches are no files; Qt has taken its own (with their values) out before.
        {{"--remote-debugging-port=9222", "/home/a/photo.png"}, {"/home/a/photo.png"}},
        {{"-", "a"}, {"a"}},
        {{"a", "--", "-odd name", "--"}, {"a", "-odd name", "--"}},
    };
    for (const auto& [args, files] : cases) EXPECT_EQ(filesToOpen(args), files) << testing::PrintToString(args);
}

TEST(CommandLine, SaysWhatIsWrongWithAnUpload) {
    // An option takes the next argument as its value whatever it looks like, so in "--format
    // a.png" the format is wrong and no file is missing. An empty bucket name counts as none, in
    // both spellings, and format names must match in case.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"upload"}, "name at least one file or folder to upload"},
        {{"upload", "--bucket"}, "--bucket needs a bucket name"},
        {{"upload", "--bucket=", "a"}, "--bucket needs a bucket name"},
        {{"upload", "--bucket", "", "a"}, "--bucket needs a bucket name"},
        {{"upload", "--force", "a"}, "unknown option --force"},
        {{"upload", "--format", "a.png"}, "--format needs one of url, markdown, html, bbcode, custom"},
        {{"upload", "--format=Markdown", "a.png"}, "--format needs one of url, markdown, html, bbcode, custom"},
        {{"upload", "a.png", "--format"}, "--format needs one of url, markdown, html, bbcode, custom"},
    };
    for (const auto& [args, problem] : cases) {
        const CommandLine line = parseCommandLine(args);
        EXPECT_EQ(line.mode, Mode::Misuse) << testing::PrintToString(args);
        EXPECT_EQ(line.problem, problem);
    }
}

TEST(BucketArgs, TellTheEngineWhereTheBucketIsAndWhichProxyToUse) {
    using Json = contract::Json;
    // The part common to every case. For an R2 bucket with the system proxy the result must equal
    // exactly this, so an extra entry would fail as surely as a missing one.
    const Json keys{{"accountId", "acct"}, {"accessKey", "AK"}, {"secretKey", "SK"}, {"bucketName", "b"}};
    // Copies the keys before merging the extra entries in, so no case sees what another one added.
    const auto with = [&](Json extra) {
        Json bucket = keys;
        bucket.update(extra);
        return bucket;
    };
    // The address is filled in although the mode is not manual, to show that it is ignored then.
    const Json systemProxy{{"proxyMode", "system"}, {"proxyUrl", "http://ignored:1"}};
    // R2 with the system proxy: exactly the keys, as always.
    EXPECT_EQ(bucketArgs(keys, systemProxy), keys);
    // The provider's name is not passed on, and settings without any proxy entry count as the
    // system proxy.
    EXPECT_EQ(bucketArgs(with({{"provider", "r2"}}), Json::object()), keys);
    // The spaces around the region are trimmed before it goes into the host name and into the
    // region entry.
    EXPECT_EQ(bucketArgs(with({{"provider", "aws"}, {"region", " eu-west-2 "}}), systemProxy)["endpoint"],
              Json::parse(R"({"url":"https://s3.eu-west-2.amazonaws.com","region":"eu-west-2","pathStyle":false})"));
    // A region that is no region forms no host: the engine then refuses to send anything.
    EXPECT_EQ(bucketArgs(with({{"provider", "aws"}, {"region", "eu/west"}}), systemProxy)["endpoint"]["url"], "");
    // With another provider the given address is used as it stands. No region was given, so
    // us-east-1 is filled in, and the path style is passed through.
    EXPECT_EQ(bucketArgs(with({{"provider", "other"}, {"endpointUrl", "http://127.0.0.1:9000"}, {"pathStyle", true}}),
                         systemProxy)["endpoint"],
              Json::parse(R"({"url":"http://127.0.0.1:9000","region":"us-east-1","pathStyle":true})"));
    // No proxy at all is a choice the engine has to be told of, unlike the system proxy, which is
    // expressed by leaving the entry out.
    EXPECT_EQ(bucketArgs(keys, Json{{"proxyMode", "none"}})["proxy"], Json::parse(R"({"mode":"none"})"));
    EXPECT_EQ(bucketArgs(keys, Json{{"proxyMode", "manual"}, {"proxyUrl", "http://[::1]:3128"}})["proxy"],
              Json::parse(R"({"mode":"manual","url":"http://[::1]:3128"})"));
    // Manual without an address is the system proxy; presigned links never carry a proxy.
    EXPECT_FALSE(bucketArgs(keys, Json{{"proxyMode", "manual"}, {"proxyUrl", ""}}).contains("proxy"));
    // The third argument set to false leaves the proxy out, whatever the settings say.
    EXPECT_FALSE(bucketArgs(keys, Json{{"proxyMode", "none"}}, false).contains("proxy"));
}

// The path is a macro set by the build. If the file cannot be read the parser throws, so a wrong
// path fails the test instead of passing with no cases.
nlohmann::json sharedCases() {
    std::ifstream in(SKIFF_LINK_CASES);
    return nlohmann::json::parse(in);
}

// Each shared case is a pair of the text as typed and the public URL it has to become. The input
// is printed on failure, since the loop gives no other hint of which case it was.
TEST(LinkText, AgreesWithThePagesOnEveryPublicUrl) {
    for (const auto& c : sharedCases()["publicUrls"])
        EXPECT_EQ(normalPublicUrl(c[0].get<std::string>()), c[1].get<std::string>()) << c[0];
}

// Pairs again: the plain object key and the form it must take inside a link.
TEST(LinkText, AgreesWithThePagesOnEveryKey) {
    for (const auto& c : sharedCases()["objectKeys"])
        EXPECT_EQ(encodeObjectKey(c[0].get<std::string>()), c[1].get<std::string>()) << c[0];
}

TEST(LinkText, AgreesWithThePagesOnEveryFormat) {
    const nlohmann::json cases = sharedCases();
    const std::string url = cases["formatUrl"];
    // A case holds the format, the two texts handed on after the URL, and the link expected. The
    // URL is the same for all of them and is stored once beside the list.
    for (const auto& c : cases["formats"]) {
        EXPECT_EQ(formatLink(c[0].get<std::string>(), url, c[1].get<std::string>(), c[2].get<std::string>()),
                  c[3].get<std::string>())
            << c[0] << " " << c[1];
    }
}

// The table built in is the pages' own (ui/texts/engine.json).
TEST(EngineTexts, WrittenInTheChosenLanguageWithTheDescriptionKept) {
    // Message, English, Chinese. Messages come in either language and are looked up from both
    // sides. What follows the full-width colon is normally kept word for word, but the UTF-8
    // complaint has a wording of its own. A text that is not known, or empty, comes back
    // unchanged.
    const std::tuple<std::string, std::string, std::string> cases[] = {
        {"service error", "service error", "服务返回错误"},
        {"不是普通文件", "Not a regular file", "不是普通文件"},
        {"无法获取文件元数据：No such file or directory (os error 2)",
         "Cannot read the file's details: No such file or directory (os error 2)",
         "无法获取文件元数据：No such file or directory (os error 2)"},
        {"无法读取文件：stream did not contain valid UTF-8", "Cannot read the file: it is not UTF-8 text",
         "无法读取文件：不是 UTF-8 文本"},
        {"the object key holds a control character", "the object key holds a control character", "对象键包含控制字符"},
        {"Permission denied (os error 13)", "Permission denied (os error 13)", "Permission denied (os error 13)"},
        {"", "", ""},
    };
    for (const auto& [message, english, chinese] : cases) {
        // Each message is asked for in both languages, so one already in the chosen language is
        // covered too and must not be lost.
        EXPECT_EQ(engineText("en", message), english) << message;
        EXPECT_EQ(engineText("zh", message), chinese) << message;
    }
}

}  // namespace
}  // namespace skiff::cli
