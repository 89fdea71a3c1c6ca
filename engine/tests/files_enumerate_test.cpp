/*
 * Checks path listing against real trees built in a temporary folder: which entries come back, in
 * what order, under which names, and what happens when something cannot be read. A test lays out
 * files through TempFolder, calls files::listFiles and compares relative paths, as a vector where
 * order matters and as a set where it does not. Trouble with the picked path, or missing
 * permissions below it, fails the whole call, while broken links below it are reported in skipped.
 * The expected error texts carry Linux error numbers, so they hold on that platform only.
 */
#include <dirent.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>

#include "contract/wire_path.hpp"
#include "files/enumerate.hpp"
#include "files/file_system.hpp"
#include "files_fixture.hpp"

using namespace skiff;
using skiff::fixtures::TempFolder;

namespace {

std::vector<std::string> relativePaths(const std::vector<contract::FileDetail>& entries) {
    std::vector<std::string> out;
    for (const auto& entry : entries) out.push_back(entry.relativePath);
    return out;
}

// For trees where the order is left to the file system. Entries with equal relative paths merge
// into one.
std::set<std::string> relativePathSet(const std::vector<contract::FileDetail>& entries) {
    std::set<std::string> out;
    for (const auto& entry : entries) out.insert(entry.relativePath);
    return out;
}

// Names of a folder in the order the system lists them.
std::vector<std::string> listingOrder(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    // readdir promises no sorted order, so the tests read the order instead of assuming one. The
    // entries "." and ".." must go, or a walk over these names would never end. Names are copied
    // because the next readdir may overwrite the entry.
    while (const dirent* entry = readdir(dir))
        if (std::string_view(entry->d_name) != "." && std::string_view(entry->d_name) != "..")
            names.push_back(entry->d_name);
    closedir(dir);
    return names;
}

TEST(ParentText, FollowsPathRules) {
    // A trailing or doubled slash does not count as a level: "/data/album/" gives "/data", just as
    // "/data//album" does. The root and a bare name have no parent and give an empty string.
    const std::pair<const char*, const char*> cases[] = {
        {"/data/album/a.jpg", "/data/album"}, {"/data", "/"}, {"/", ""}, {"album", ""}, {"album/a.jpg", "album"},
        {"/data/album/", "/data"}, {"/data//album", "/data"}, {"", ""}, {"//x", "/"}, {"./a", "."},
    };
    for (const auto& [path, parent] : cases) EXPECT_EQ(files::parentText(path), parent) << path;
}

TEST(ListFiles, AFileGivesOneEntryRelativeToItsFolder) {
    TempFolder tmp;
    const std::string report = tmp.file("data/report.pdf", "%PDF");
    auto entries = files::listFiles(report);
    ASSERT_TRUE(entries) << entries.error();
    // Stops the test before files[0] is read from a list of the wrong size.
    ASSERT_EQ(entries->files.size(), 1u);
    EXPECT_EQ(entries->files[0].path, report);
    // What is cut off is the parent of the picked path, here the "data" folder, so the rest keeps
    // its leading slash and the picked name.
    EXPECT_EQ(entries->files[0].relativePath, "/report.pdf");
    EXPECT_FALSE(entries->files[0].isDir);
}

TEST(ListFiles, AFolderIsWalkedDepthFirstInListingOrder) {
    TempFolder tmp;
    tmp.file("album/a.jpg", "a");
    tmp.file("album/sub/b.jpg", "b");
    tmp.file("album/sub/deeper/c.jpg", "c");
    tmp.file("album/.hidden", "h");
    tmp.file("album/z.txt", "z");
    tmp.folder("album/empty/also-empty");
    const std::string album = tmp.path("album");

    // Expected: each name in listing order; a folder's files stand where the folder stands.
    std::vector<std::string> expected;
    // A std::function because the lambda has to call itself. A folder adds no entry of its own,
    // only those of the files below it.
    std::function<void(const std::string&, const std::string&)> walk = [&](const std::string& dir,
                                                                           const std::string& rel) {
        for (const auto& name : listingOrder(dir)) {
            const std::string full = dir + "/" + name;
            if (std::filesystem::is_directory(full))
                walk(full, rel + "/" + name);
            else
                expected.push_back(rel + "/" + name);
        }
    };
    walk(album, "/album");

    auto entries = files::listFiles(album);
    ASSERT_TRUE(entries) << entries.error();
    // Both walks read the same unchanged folders, so the listing order is expected to agree
    // between them.
    EXPECT_EQ(relativePaths(entries->files), expected);
    // The hidden file counts and the empty folders do not: a.jpg, b.jpg, c.jpg, .hidden and z.txt
    // make five. The fixed number also catches both walks coming back empty.
    EXPECT_EQ(entries->files.size(), 5u);
    // This holds because the album lies directly in the root: its parent is the root, and relative
    // paths start with "/album".
    for (const auto& entry : entries->files) EXPECT_EQ(entry.path, tmp.root().string() + entry.relativePath);
}

TEST(ListFiles, EmptyFoldersGiveNothing) {
    TempFolder tmp;
    tmp.folder("only/empty/folders");
    // The first path is a folder with nothing in it, the second holds only further folders. Both
    // are a success with an empty list, not an error.
    for (const char* folder : {"only/empty/folders", "only"}) {
        auto entries = files::listFiles(tmp.path(folder));
        ASSERT_TRUE(entries) << entries.error();
        EXPECT_TRUE(entries->files.empty()) << folder;
    }
}

TEST(ListFiles, LinksAreFollowed) {
    TempFolder tmp;
    tmp.file("real/inside.txt", "x");
    tmp.file("target.txt", "t");
    tmp.folder("picked");
    std::filesystem::create_directory_symlink(tmp.path("real"), tmp.path("picked/linked-folder"));
    std::filesystem::create_symlink(tmp.path("target.txt"), tmp.path("picked/linked-file.txt"));

    auto entries = files::listFiles(tmp.path("picked"));
    ASSERT_TRUE(entries) << entries.error();
    // The real folder lies outside the picked one, so its file can only appear through the link,
    // and it does so under the link's name.
    EXPECT_EQ(relativePathSet(entries->files), (std::set<std::string>{"/picked/linked-folder/inside.txt", "/picked/linked-file.txt"}));

    auto viaLink = files::listFiles(tmp.path("picked/linked-file.txt"));
    ASSERT_TRUE(viaLink);
    EXPECT_EQ(viaLink->files[0].path, tmp.path("picked/linked-file.txt"));  // the link's own path
}

TEST(ListFiles, FailuresOfThePickedPathFailTheWholeCall) {
    TempFolder tmp;
    std::filesystem::create_symlink(tmp.path("nowhere"), tmp.path("dangling"));

    // Metadata is read through links, so a dangling link gives the same error 2 as a missing path
    // or an empty one. Using a plain file as a folder gives error 20 instead.
    const std::pair<std::string, std::string> cases[] = {
        {tmp.path("missing"), "无法获取文件元数据：No such file or directory (os error 2)"},
        {"", "无法获取文件元数据：No such file or directory (os error 2)"},
        {tmp.path("dangling"), "无法获取文件元数据：No such file or directory (os error 2)"},
        {tmp.file("plain.txt") + "/below", "无法获取文件元数据：Not a directory (os error 20)"},
    };
    for (const auto& [path, error] : cases) {
        auto entries = files::listFiles(path);
        ASSERT_FALSE(entries) << path;
        EXPECT_EQ(entries.error(), error) << path;
    }
}

// Links below a picked folder that lead nowhere or round in a loop are skipped,
// each named with why; everything else is listed.
TEST(ListFiles, BrokenLinksAndLoopsAreSkippedAndNamed) {
    TempFolder tmp;
    const std::string loop = "无法获取文件元数据：Too many levels of symbolic links (os error 40)";
    tmp.file("picked/ok.txt", "x");
    tmp.file("picked/inner/deep.txt", "y");
    std::filesystem::create_symlink(tmp.path("nowhere"), tmp.path("picked/dangling"));
    std::filesystem::create_directory_symlink(tmp.path("picked"), tmp.path("picked/inner/again"));
    // The target ".." is resolved from the folder holding the link, so it leads back to "picked",
    // as the absolute link above does. The system can follow both without an error, so the walk
    // itself has to notice that it is re-entering a folder it is already inside.
    std::filesystem::create_directory_symlink("..", tmp.path("picked/inner/parent"));
    std::filesystem::create_symlink("ping", tmp.path("picked/pong"));
    // With "ping" and "pong" pointing at each other neither ever resolves, and the system itself
    // reports the loop.
    std::filesystem::create_symlink("pong", tmp.path("picked/ping"));

    auto entries = files::listFiles(tmp.path("picked"));
    ASSERT_TRUE(entries) << entries.error();
    EXPECT_EQ(relativePathSet(entries->files), (std::set<std::string>{"/picked/ok.txt", "/picked/inner/deep.txt"}));
    // Keyed by relative path, so the order in which entries were skipped does not matter.
    std::map<std::string, std::string> skipped;
    for (const auto& entry : entries->skipped) {
        EXPECT_EQ(entry.path, tmp.root().string() + entry.relativePath);
        skipped[entry.relativePath] = entry.error;
    }
    EXPECT_EQ(skipped, (std::map<std::string, std::string>{
                           {"/picked/dangling", "无法获取文件元数据：No such file or directory (os error 2)"},
                           {"/picked/inner/again", loop},
                           {"/picked/inner/parent", loop},
                           {"/picked/ping", loop},
                           {"/picked/pong", loop},
                       }));
}

// Permission bits do not stop root, so these folders are listed by a child
// process that has given up root for the "nobody" user.
std::string listAsNobody(const std::string& path) {
    // The child's result comes back as text through this pipe: "entries:" with the count on
    // success, or else the error text of the call.
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return "pipe failed";
    const pid_t child = fork();
    if (child == 0) {
        close(pipeFds[0]);
        // The group has to change first, since after setuid the process no longer has the right to
        // do so. When the tests do not run as root, nothing is dropped and the child lists as the
        // current user.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
        auto entries = files::listFiles(path);
        const std::string out = entries ? "entries:" + std::to_string(entries->files.size()) : entries.error();
        (void)!write(pipeFds[1], out.data(), out.size());
        // Ends the child on the spot. Returning instead would run the rest of the test a second
        // time, and the child's copy of TempFolder would delete the tree the parent still uses.
        _exit(0);
    }
    // The read loop ends only when no write end is open any more. If the parent kept its own, it
    // would wait forever.
    close(pipeFds[1]);
    std::string out;
    char buffer[512];
    for (ssize_t got; (got = read(pipeFds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, got);
    close(pipeFds[0]);
    int status = 0;
    // Waiting comes after the pipe is drained, so a child with much to write cannot block while
    // the parent waits for it. The call also collects the finished child.
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child could not drop privileges";
    return out;
}

TEST(ListFiles, FoldersThatCannotBeReadFailTheCall) {
    TempFolder tmp;
    // Twenty readable files beside the private folder show that one unreadable folder fails the
    // call, with no partial list returned.
    for (int i = 0; i < 20; ++i) tmp.file("photos/" + std::to_string(i) + ".jpg", "x");
    tmp.file("photos/private/secret.jpg", "s");
    tmp.file("listable/a.jpg", "a");
    // mkdtemp creates a folder that only its owner may enter, so the root is opened up too. All of
    // this must come before the restrictions below, which it would otherwise undo.
    std::filesystem::permissions(tmp.root(), std::filesystem::perms::all);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(tmp.root()))
        std::filesystem::permissions(entry.path(), std::filesystem::perms::all);
    using std::filesystem::perms;
    std::filesystem::permissions(tmp.path("photos/private"), perms::none);
    // Readable but not searchable: the names can be listed, their metadata cannot be read.
    std::filesystem::permissions(tmp.path("listable"), perms::owner_read | perms::group_read | perms::others_read);

    // The two texts tell the failing step: here the folder cannot be opened, while in the next
    // check it opens but its entries cannot be examined.
    EXPECT_EQ(listAsNobody(tmp.path("photos")), "无法读取目录：Permission denied (os error 13)");
    EXPECT_EQ(listAsNobody(tmp.path("listable")), "无法获取文件元数据：Permission denied (os error 13)");
    // A file picked from the same tree still lists, so the failures above come from the restricted
    // folders and not from the change of user.
    EXPECT_EQ(listAsNobody(tmp.path("photos/0.jpg")), "entries:1");
}

// Opening a FIFO for reading waits for a writer: a listing that opened one would never return.
TEST(ListFiles, SpecialFilesAreLeftOut) {
    TempFolder tmp;
    tmp.file("mixed/a.txt", "x");
    tmp.file("mixed/sub/b.txt", "y");
    ASSERT_EQ(::mkfifo(tmp.path("mixed/pipe").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(tmp.path("mixed/sub/pipe").c_str(), 0600), 0);
    std::filesystem::create_symlink(tmp.path("mixed/pipe"), tmp.path("mixed/link-to-pipe"));
    std::filesystem::create_symlink("/dev/null", tmp.path("mixed/link-to-device"));
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = tmp.path("mixed/socket");
    // sun_path is a small fixed array. Strictly less leaves room for the closing NUL, which the
    // zeroed address already supplies.
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    socketPath.copy(address.sun_path, socketPath.size());
    // Binding is what creates the socket file in the folder.
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    auto entries = files::listFiles(tmp.path("mixed"));
    ::close(sock);
    ASSERT_TRUE(entries) << entries.error();
    EXPECT_EQ(relativePathSet(entries->files), (std::set<std::string>{"/mixed/a.txt", "/mixed/sub/b.txt"}));

    // Picking a special file directly, or through a link, is a success without entries, unlike a
    // missing path, which is an error.
    for (const std::string& picked : {tmp.path("mixed/pipe"), tmp.path("mixed/link-to-pipe"), std::string("/dev/zero")}) {
        auto alone = files::listFiles(picked);
        ASSERT_TRUE(alone) << picked << ": " << alone.error();
        EXPECT_TRUE(alone->files.empty()) << picked;
    }
}

// A name that is not UTF-8 reads with U+FFFD, and its path comes in the wire
// form that gives back the exact bytes, so that the file opens.
TEST(ListFiles, NamesThatAreNotUnicodeKeepTheirBytes) {
    TempFolder tmp;
    // 0xe9 is "é" in Latin-1 but not valid UTF-8 when it stands alone. The folder name also holds
    // a literal percent sign, which has to survive the way to the wire form and back.
    const std::string latin1 = tmp.file("caf\xe9 100%/caf\xe9.txt", "latin-1");
    const std::string plain = tmp.file("caf\xe9 100%/ok-名字.txt", "utf-8");
    auto entries = files::listFiles(tmp.path("caf\xe9 100%"));
    ASSERT_TRUE(entries) << entries.error();
    std::map<std::string, std::string> paths;
    for (const auto& entry : entries->files) paths[entry.relativePath] = entry.path;
    const std::string r = "\xEF\xBF\xBD";
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(paths["/caf" + r + " 100%/caf" + r + ".txt"], contract::pathToWire(latin1));
    // This file's own name is valid, but its path runs through the folder with the bad byte, so
    // the whole path is compared in wire form.
    EXPECT_EQ(paths["/caf" + r + " 100%/ok-名字.txt"], contract::pathToWire(plain));
    // A NUL can never occur in a file system path, so as a first byte it tells the wire form from
    // an ordinary path.
    EXPECT_EQ(contract::pathToWire(latin1).front(), '\0');
    for (const auto& [relative, wire] : paths) {
        auto file = files::readWholeFile(contract::pathFromWire(wire));
        ASSERT_TRUE(file) << relative << ": " << file.error();
    }
    EXPECT_EQ(*files::readWholeFile(contract::pathFromWire(paths["/caf" + r + " 100%/caf" + r + ".txt"])), "latin-1");

    // A picked path in wire form is listed the same way.
    auto picked = files::listFiles(contract::pathFromWire(contract::pathToWire(latin1)));
    ASSERT_TRUE(picked) << picked.error();
    ASSERT_EQ(picked->files.size(), 1u);
    // The path comes back in wire form, although listFiles was given the raw bytes.
    EXPECT_EQ(picked->files[0].path, contract::pathToWire(latin1));
    EXPECT_EQ(picked->files[0].relativePath, "/caf" + r + ".txt");
}

TEST(ListFiles, BareNamesHaveNoBase) {
    TempFolder tmp;
    tmp.file("work/folder/a.txt", "x");
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(tmp.path("work"));
    auto entries = files::listFiles("folder");
    // The working directory belongs to the whole process. It is restored before the checks,
    // because a failing ASSERT returns at once and would leave later tests in the wrong folder.
    std::filesystem::current_path(previous);
    ASSERT_TRUE(entries) << entries.error();
    ASSERT_EQ(entries->files.size(), 1u);
    EXPECT_EQ(entries->files[0].path, "folder/a.txt");
    // A bare name has an empty parent, so nothing is cut off: the relative path equals the path
    // and has no leading slash.
    EXPECT_EQ(entries->files[0].relativePath, "folder/a.txt");
}

TEST(ListFiles, EveryEntryGetsAFreshVersion4Id) {
    TempFolder tmp;
    for (int i = 0; i < 50; ++i) tmp.file("ids/" + std::to_string(i), "");
    // The fixed 4 is the UUID version, and 8, 9, a or b are the digits that the standard variant
    // allows in the next group.
    const std::regex v4("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    // Shared by both calls, so listing the same 50 files again must give 50 new ids. That makes
    // 100 in all, and an id derived from the path would fail.
    std::set<std::string> seen;
    for (int call = 0; call < 2; ++call) {
        auto entries = files::listFiles(tmp.path("ids"));
        ASSERT_TRUE(entries);
        for (const auto& entry : entries->files) {
            EXPECT_TRUE(std::regex_match(entry.id, v4)) << entry.id;
            EXPECT_TRUE(seen.insert(entry.id).second) << "id given twice: " << entry.id;
        }
    }
    EXPECT_EQ(seen.size(), 100u);
}

}  // namespace
