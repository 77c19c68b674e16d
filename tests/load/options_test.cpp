// The arguments and options of a load: what is refused before anything is
// read, the countings no list has, files that cannot be read, and how an
// input is taken for a CSV or an EDL.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "load_support.h"
#include "support/test_support.h"

using rbltest::Clip;
using rbltest::Loaded;
using rbltest::LoadPath;
using rbltest::LoadText;
using rbltest::MakeOptions;
using rbltest::Notice;
using rbltest::Options;
using rbltest::Space;
using Lines = std::vector<std::string>;
using Clips = std::vector<Clip>;
namespace fs = std::filesystem;

namespace {

// A header and one good row, so a refusal in these tests comes from the arguments or options and
// not from the list. Loaded as CSV it gives one clip A from file a, source frames 0 to 30, at
// place 0.
const std::string kRow = "name,file,in,out\nA,a,0,30\n";

// What a 64-bit summary field holds after a memset with 0x5A: that byte eight times. It has to
// match the fill byte used in the test below, or the check for an untouched summary fails.
constexpr uint64_t kUntouched = 0x5A5A5A5A5A5A5A5Au;

}  // namespace

// A null space, path, text or options, a record too small and an input
// kind this header does not name are refused before anything is done: no
// notice, no clip, the summary as it was.
TEST(LoadArguments, MissingOrShortArgumentsAreRefused) {
  const fs::path dir = rbtest::ScratchDir("load-arguments");
  const fs::path path = dir / "list.csv";
  // The file is really there and readable, so the file cases can fail on nothing but the argument
  // each one spoils.
  rbtest::WriteFile(path, kRow);
  // Kept outside the lambdas because they capture it by reference and pass its c_str() on; the
  // pointer must stay good while the calls run.
  const std::string file = path.string();
  using Call = std::function<uint32_t(void* space, RBLOPTIONS* options, RBLNOTICEPROC onNotice, void* user,
                                      RBLSUMMARY* summary)>;
  // Each call gets a full set of good arguments and spoils one, by passing null in its place or by
  // changing a record through its pointer. The records are built anew for each case, so a change
  // does not carry over.
  struct Case {
    const char* name;
    Call call;
  };
  for (const Case& c : std::vector<Case>{
           {"buffer, null space",
            [&](void*, RBLOPTIONS* o, RBLNOTICEPROC n, void* u, RBLSUMMARY* s) {
              return rblLoadBuffer(nullptr, kRow.data(), kRow.size(), o, n, u, s);
            }},
           {"buffer, null options",
            [&](void* h, RBLOPTIONS*, RBLNOTICEPROC n, void* u, RBLSUMMARY* s) {
              return rblLoadBuffer(h, kRow.data(), kRow.size(), nullptr, n, u, s);
            }},
           {"buffer, null text with a length",
            [&](void* h, RBLOPTIONS* o, RBLNOTICEPROC n, void* u, RBLSUMMARY* s) {
              // Null is refused here because of the length 5. Null with length 0 is an empty text
              // and passes the argument check, as OptionalArgumentsMayBeLeftOut shows.
              return rblLoadBuffer(h, nullptr, 5, o, n, u, s);
            }},
           {"file, null space",
            [&](void*, RBLOPTIONS* o, RBLNOTICEPROC n, void* u, RBLSUMMARY* s) {
              return rblLoadFile(nullptr, file.c_str(), o, n, u, s);
            }},
           {"file, null path",
            [&](void* h, RBLOPTIONS* o, RBLNOTICEPROC n, void* u, RBLSUMMARY* s) {
              return rblLoadFile(h, nullptr, o, n, u, s);
            }},
           {"file, null options",
            [&](void* h, RBLOPTIONS*, RBLNOTICEPROC n, void* u, RBLSUMMARY* s) {
              return rblLoadFile(h, file.c_str(), nullptr, n, u, s);
            }},
           {"options too small",
            [&](void* h, RBLOPTIONS* o, RBLNOTICEPROC n, void* u, RBLSUMMARY* s) {
              // One byte short is enough for a refusal: the size must cover the whole record as
              // this header declares it.
              o->dwSize = sizeof *o - 1;
              return rblLoadFile(h, file.c_str(), o, n, u, s);
            }},
           {"options of size 0",
            [&](void* h, RBLOPTIONS* o, RBLNOTICEPROC n, void* u, RBLSUMMARY* s) {
              o->dwSize = 0;
              return rblLoadBuffer(h, kRow.data(), kRow.size(), o, n, u, s);
            }},
           {"summary too small",
            [&](void* h, RBLOPTIONS* o, RBLNOTICEPROC n, void* u, RBLSUMMARY* s) {
              // The short size concerns a record the load writes to, so the refusal must come
              // before any field is filled; qwRead and qwStored are checked for that below.
              s->dwSize = sizeof *s - 4;
              return rblLoadBuffer(h, kRow.data(), kRow.size(), o, n, u, s);
            }},
           {"input kind unknown",
            [&](void* h, RBLOPTIONS* o, RBLNOTICEPROC n, void* u, RBLSUMMARY* s) {
              // The first value past RBL_INPUT_OTIO. A kind added with that number would make this
              // case a valid one, and it would have to move on.
              o->dwInput = RBL_INPUT_OTIO + 1;
              return rblLoadBuffer(h, kRow.data(), kRow.size(), o, n, u, s);
            }},
       }) {
    SCOPED_TRACE(c.name);
    // A space of its own for each case, so an empty clip list afterwards tells about this call
    // alone.
    Space space;
    RBLOPTIONS options = MakeOptions(Options(RBL_INPUT_CSV));
    RBLSUMMARY summary;
    // A pattern and not zeros, so a load that merely clears the summary is caught too. dwSize is
    // set after the fill, which would otherwise leave 0x5A5A5A5A as the size.
    std::memset(&summary, 0x5A, sizeof summary);
    summary.dwSize = sizeof summary;
    std::vector<Notice> notices;
    // Collect receives &notices as its user pointer, so the vector stays empty just when no notice
    // was given.
    EXPECT_EQ(c.call(space.Handle(), &options, &rbltest::Collect, &notices, &summary), RBL_E_ARGUMENT);
    EXPECT_TRUE(notices.empty());
    EXPECT_EQ(space.Clips(), Clips{});
    EXPECT_EQ(summary.qwRead, kUntouched);
    EXPECT_EQ(summary.qwStored, kUntouched);
  }
}

// What may be left out is: no callback, no summary, an empty text; and a
// record of a later header, larger than this one's, is taken.
TEST(LoadArguments, OptionalArgumentsMayBeLeftOut) {
  // Used again by the last load of this test, which brings no clips.
  Space space;
  const RBLOPTIONS options = MakeOptions(Options(RBL_INPUT_CSV));
  EXPECT_EQ(rblLoadBuffer(space.Handle(), kRow.data(), kRow.size(), &options, nullptr, nullptr, nullptr), RBL_OK);
  EXPECT_EQ(space.Clips(), (Clips{{"A", "a", 0, 30, 0, 30}}));

  // The 16 bytes after the record stand for fields a later header might add; the braces zero them.
  struct Later {
    RBLOPTIONS options;
    uint8_t more[16];
  } later{};
  later.options = MakeOptions(Options(RBL_INPUT_CSV));
  // Set after the assignment above, which copies a whole record and with it the size of the plain
  // one.
  later.options.dwSize = sizeof later;
  struct LaterSummary {
    RBLSUMMARY summary;
    uint8_t more[16];
  } done{};
  done.summary.dwSize = sizeof done;
  // A second space, so that the count of one stored clip does not depend on the A the first load
  // left behind.
  Space other;
  EXPECT_EQ(rblLoadBuffer(other.Handle(), kRow.data(), kRow.size(), &later.options, nullptr, nullptr, &done.summary),
            RBL_OK);
  // The size stays as the caller gave it; the load does not cut it down to the record it knows.
  EXPECT_EQ(done.summary.dwSize, sizeof done);
  EXPECT_EQ(done.summary.qwStored, 1u);

  std::vector<Notice> notices;
  RBLSUMMARY summary{};
  summary.dwSize = sizeof summary;
  // An empty text is a list without a header: the load gets past its arguments and fails on the
  // input, so there is a notice, and the summary is filled as far as the input kind.
  EXPECT_EQ(rblLoadBuffer(space.Handle(), nullptr, 0, &options, &rbltest::Collect, &notices, &summary),
            RBL_E_UNREADABLE);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(rbltest::Shown(notices[0]), "unreadable 0: no header line (columns name, file, in, out)");
  EXPECT_EQ(summary.dwInput, RBL_INPUT_CSV);
}

// A rate or a counting that no list has is refused with a notice that says
// which, and the summary is filled (with nothing done).
TEST(LoadArguments, CountingsNoListHasAreRefused) {
  // The row is the same good one throughout; the options alone bring the refusal.
  struct Case {
    Options options;
    const char* said;
  };
  for (const Case& c : std::vector<Case>{
           {Options(RBL_INPUT_CSV).Rate(29), "options 0: no list counts 29 frames per second"},
           {Options(RBL_INPUT_EDL).Rate(100), "options 0: no list counts 100 frames per second"},
           {Options(RBL_INPUT_CSV, RBL_DROP_FRAME).Rate(25), "options 0: no list counts 25 frames per second drop frame"},
           {Options(RBL_INPUT_EDL, RBL_DROP_FRAME).Rate(24), "options 0: no list counts 24 frames per second drop frame"},
           {Options(RBL_INPUT_CSV).Spacing(RBN_SPACING_READ), "options 0: spacing -1 reads the spacing; it lays nothing out"},
       }) {
    SCOPED_TRACE(c.said);
    Space space;
    RBLSUMMARY summary;
    // Filled with a pattern so that the zeros checked at the end must have been written by the
    // load. This is where RBL_E_OPTIONS differs from RBL_E_ARGUMENT, which leaves the summary
    // alone.
    std::memset(&summary, 0x5A, sizeof summary);
    summary.dwSize = sizeof summary;
    std::vector<Notice> notices;
    const RBLOPTIONS options = MakeOptions(c.options);
    EXPECT_EQ(rblLoadBuffer(space.Handle(), kRow.data(), kRow.size(), &options, &rbltest::Collect, &notices, &summary),
              RBL_E_OPTIONS);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(rbltest::Shown(notices[0]), c.said);
    EXPECT_EQ(notices[0].severity, RBL_SEVERITY_ERROR);
    EXPECT_EQ(space.Clips(), Clips{});
    EXPECT_EQ(summary.qwRead, 0u);
    EXPECT_EQ(summary.qwStored, 0u);
  }
}

// Points are counted at the options' rate (0 is 30) and drop frame.
TEST(LoadArguments, PointsCountAtTheOptionsRate) {
  // The frame count expected for the out point, which is one minute and one second, or 61 seconds,
  // in each case.
  struct Case {
    Options options;
    uint32_t out;
  };
  for (const Case& c : std::vector<Case>{
           {Options(RBL_INPUT_CSV), 30 * 61},
           {Options(RBL_INPUT_CSV).Rate(24), 24 * 61},
           {Options(RBL_INPUT_CSV).Rate(25), 25 * 61},
           {Options(RBL_INPUT_CSV).Rate(50), 50 * 61},
           {Options(RBL_INPUT_CSV).Rate(60), 60 * 61},
           {Options(RBL_INPUT_CSV, RBL_DROP_FRAME).Rate(30), 30 * 61 - 2},
           {Options(RBL_INPUT_CSV, RBL_DROP_FRAME).Rate(60), 60 * 61 - 4},
       }) {
    SCOPED_TRACE(c.out);
    // The semicolon stays the same in all cases, so the flag decides and not the separator. At 30
    // the point is 30 * 61 = 1830; with drop frame the numbers ;00 and ;01 are skipped at minute
    // 1, which gives 1828. At 60 four numbers are skipped: 3660 becomes 3656.
    const Loaded loaded = LoadText("name,file,in,out\nA,a,0,00:01:01;00\n", c.options);
    ASSERT_EQ(loaded.status, RBL_OK);
    ASSERT_EQ(loaded.clips.size(), 1u);
    EXPECT_EQ(loaded.clips[0].srcOut, c.out);
    EXPECT_EQ(loaded.summary.dwDropFrame, (c.options.flags & RBL_DROP_FRAME) != 0 ? 1u : 0u);
  }
}

// A file that cannot be read loads nothing and says why, naming the file.
TEST(LoadFile, FileThatCannotBeReadIsUnreadable) {
  const fs::path dir = rbtest::ScratchDir("load-unreadable");
  // A folder whose name ends like a list, so its ending cannot be what stops the load. missing.csv
  // is left unmade on purpose.
  fs::create_directories(dir / "folder.csv");
  struct Case {
    fs::path path;
    std::string said;
  };
  // The reason for the missing file is taken from strerror, so the test follows the platform's
  // wording.
  for (const Case& c : std::vector<Case>{
           {dir / "missing.csv", std::string("unreadable 0: cannot read: ") + std::strerror(ENOENT)},
           {dir / "folder.csv", "unreadable 0: cannot read: is a folder"},
       }) {
    SCOPED_TRACE(c.path.string());
    const Loaded loaded = LoadPath(c.path, Options(RBL_INPUT_CSV));
    EXPECT_EQ(loaded.status, RBL_E_UNREADABLE);
    EXPECT_EQ(loaded.Said(), Lines{c.said});
    ASSERT_EQ(loaded.notices.size(), 1u);
    // With no shown name set, notices carry the path as it was passed.
    EXPECT_EQ(loaded.notices[0].file, c.path.string());
    EXPECT_EQ(loaded.notices[0].severity, RBL_SEVERITY_ERROR);
    EXPECT_EQ(loaded.clips, Clips{});
  }
}

// RBL_INPUT_AUTO takes a file by its name's ending first, else by how its
// text begins; a shown name stands for the path in notices.
TEST(LoadFile, AutoTakesTheInputByNameThenByText) {
  const fs::path dir = rbtest::ScratchDir("load-auto");
  const std::string edl = "TITLE: t\n\n001  A V C 00:00:00:00 00:00:01:00 00:00:00:00 00:00:01:00\n";
  struct Case {
    const char* file;
    std::string text;
    uint32_t input;
    uint32_t status;
  };
  // The last two cases set the ending against the text, and the ending wins: the CSV row read as
  // an EDL gives lines in error, and the EDL read as a CSV has no header to go by. list.CSV also
  // shows that the ending's case does not matter, since its text would have made it an EDL.
  for (const Case& c : std::vector<Case>{
           {"list.csv", kRow, RBL_INPUT_CSV, RBL_OK},
           {"list.txt", kRow, RBL_INPUT_CSV, RBL_OK},
           {"list.txt", edl, RBL_INPUT_EDL, RBL_OK},
           {"list", edl, RBL_INPUT_EDL, RBL_OK},
           {"LIST.EDL", edl, RBL_INPUT_EDL, RBL_OK},
           {"list.edl", kRow, RBL_INPUT_EDL, RBL_E_LINES},
           {"list.CSV", edl, RBL_INPUT_CSV, RBL_E_UNREADABLE},
       }) {
    SCOPED_TRACE(c.file);
    const fs::path path = dir / c.file;
    rbtest::WriteFile(path, c.text);
    // The shown name has no ending, yet list.CSV is still taken for a CSV: the choice goes by the
    // real path.
    const Loaded loaded = LoadPath(path, Options(RBL_INPUT_AUTO).Shown("shown name"));
    EXPECT_EQ(loaded.status, c.status);
    // Checked for the failing loads as well; the summary says what the input was taken for even
    // when nothing came of it.
    EXPECT_EQ(loaded.summary.dwInput, c.input);
    ASSERT_FALSE(loaded.notices.empty());
    for (const Notice& notice : loaded.notices) EXPECT_EQ(notice.file, "shown name");
    // Names come back, list.txt exactly and list.edl after LIST.EDL, which is the same file where
    // case is ignored, so each file goes before the next is written.
    fs::remove(path);
  }
}

// A buffer is taken for an EDL when it begins like one.
TEST(LoadBuffer, AutoTakesAnEdlByItsFirstLine) {
  struct Case {
    const char* text;
    uint32_t input;
  };
  // Blank lines, leading spaces, letter case and a UTF-8 mark do not hide an EDL, but a number
  // followed by a comma is a CSV row, and what looks like neither is a CSV. The literals are split
  // after the marks because a hex escape takes in all hex digits that follow, as the 0 of 001
  // would be.
  for (const Case& c : std::vector<Case>{
           {"TITLE: t\n", RBL_INPUT_EDL},
           {"\n \r\n  fcm: drop frame\n", RBL_INPUT_EDL},
           {"\xEF\xBB\xBF" "001  A V C 00:00:00:00 00:00:01:00 00:00:00:00 00:00:01:00\n", RBL_INPUT_EDL},
           {"\xFF\xFE" "T", RBL_INPUT_EDL},
           {"001,a,0,30\n", RBL_INPUT_CSV},
           {"name,file,in,out\n", RBL_INPUT_CSV},
           {"# TITLE: t\n", RBL_INPUT_CSV},
           {"", RBL_INPUT_CSV},
       }) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
    const Loaded loaded = LoadText(c.text, Options(RBL_INPUT_AUTO));
    // The status is left unchecked because several of these texts are no complete list; what they
    // were taken for is known all the same.
    EXPECT_EQ(loaded.summary.dwInput, c.input);
  }
}
