// The count and the batches of reelbin_batch.h, held to the one-by-one calls
// they stand for: a batch add against rbnAddClip in a clip space beside it,
// a batch copy against rbnGetClip's walk.
#include <reelbin/reelbin_batch.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>
#include <reelbin/reelbin.h>

#include "support/clip_space.h"
#include "support/test_support.h"

namespace rbtest {
namespace {

using Names = std::vector<std::string>;

// The preset 12345 is unlike the counts these tests expect, so a call that answers RBN_OK without
// writing the count shows up in the caller's comparison. A bad status is reported without ending
// the test.
uint32_t Count(void* handle) {
  uint32_t count = 12345;
  EXPECT_EQ(rbnGetNumClips(handle, &count), RBN_OK);
  return count;
}

// Everything a host sees of a clip, from a clip object or from a row.
using Seen = std::tuple<std::string, std::string, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, int64_t, uint32_t,
                        uint32_t>;

// The order of the fields is relied on below: get<0> is the name, get<1> the file, get<4> and
// get<5> the timeline in point and duration. Both overloads must fill the tuple alike, or clips
// and rows no longer compare.
Seen SeenOf(const CMasterClip& clip) {
  const HXCLIP& r = clip.Record();
  const int64_t created = r.llCreated;  // by value: the record keeps it at 4-byte alignment
  return {NameOf(clip), FileOf(clip), r.dwSrcIn, r.dwSrcOut, clip.Range().dwIn, clip.Range().dwDur, clip.dwMark,
          created, r.dwUser1, r.dwUser2};
}

Seen SeenOf(const RBNCLIPROW& row, const char* text) {
  const std::string file = row.dwFileOffset == RBN_ROW_NO_FILE ? "<none>" : std::string(text + row.dwFileOffset);
  EXPECT_TRUE(row.dwFileOffset == RBN_ROW_NO_FILE || file.size() == row.dwFileLength);
  return {std::string(row.szClip, row.dwClipLength), file, row.dwSrcIn, row.dwSrcOut, row.dwTimelineIn,
          row.dwTimelineDur, row.dwMark, row.llCreated, row.dwUser1, row.dwUser2};
}

// Rows and their text, as a host builds them for a batch add.
struct Batch {
  // Rows hold offsets into text, not pointers, so text may grow and move while rows are added.
  std::vector<RBNCLIPROW> rows;
  std::string text;

  // Appends one row and its zero-terminated file. The first file "/m/keep.mxf" gets offset 0 and
  // length 11 and takes 12 bytes, so the next file starts at 12. The bytes copied are cut to
  // szClip but dwClipLength keeps the full length, so a name longer than szClip gives a row whose
  // length runs past its bytes.
  void Add(const std::string& name, const std::string& file, uint32_t in, uint32_t out, uint32_t mark = 0,
           int64_t created = -1, uint32_t user1 = 0, uint32_t user2 = 0) {
    RBNCLIPROW row{};
    row.dwClipLength = static_cast<uint32_t>(name.size());
    std::memcpy(row.szClip, name.data(), std::min<size_t>(name.size(), sizeof row.szClip));
    // Read before the file is appended: the present size of text is where this file will start.
    row.dwFileOffset = static_cast<uint32_t>(text.size());
    row.dwFileLength = static_cast<uint32_t>(file.size());
    text += file;
    text.push_back('\0');
    row.dwSrcIn = in;
    row.dwSrcOut = out;
    // The whole source by default, 50 for in 10 and out 60. A test that wants another duration
    // changes the row afterwards.
    row.dwTimelineDur = out - in;
    row.dwMark = mark;
    row.llCreated = created;
    row.dwUser1 = user1;
    row.dwUser2 = user2;
    rows.push_back(row);
  }
  // The same clip as a clip object, for rbnAddClip.
  CMasterClip Clip(size_t i) const {
    // Reads the row as it stands now, so it must run before a batch add writes stored names and
    // places back into rows. The file needs no length here because Add put a zero behind it.
    const RBNCLIPROW& row = rows[i];
    CMasterClip clip = MakeClip(std::string(row.szClip, row.dwClipLength).c_str(), text.c_str() + row.dwFileOffset,
                                row.dwSrcIn, row.dwSrcOut);
    // Set apart from the source points, so that a row whose duration was changed by hand hands the
    // same odd duration to rbnAddClip.
    clip.Range().dwDur = row.dwTimelineDur;
    clip.dwMark = row.dwMark;
    clip.SetCreationTime(row.llCreated);
    clip.Record().dwUser1 = row.dwUser1;
    clip.Record().dwUser2 = row.dwUser2;
    return clip;
  }
};

// The add callback's view: the clips it was asked about, refusing "NO".
struct Asked {
  std::vector<Seen> clips;
  // The user value is the address of the Asked object, which must stay alive while clips are
  // added. The clip is noted before the answer is given, so a refused clip is in the list too, and
  // it is noted as a copy that later renames or layouts cannot change. An answer other than 0
  // refuses the clip.
  static intptr_t OnAdd(intptr_t user, void*, CMasterClip* clip) {
    reinterpret_cast<Asked*>(user)->clips.push_back(SeenOf(*clip));
    return NameOf(*clip) == "NO" ? 1 : 0;
  }
};

TEST(Batch, CountFollowsEveryChange) {
  ClipSpace space;
  EXPECT_EQ(Count(space.Handle()), 0u);
  struct Step {
    const char* what;
    const char* name;
    const char* file;
    bool remove;
    uint32_t count;
  };
  // The steps run on one clip space and build on each other, so their order matters: the replaced
  // A leaves the count at 2, the renamed A makes it 3, and deleting B brings it back to 2.
  for (const Step& s : std::vector<Step>{
           {"first add", "A", "a", false, 1},
           {"second add", "B", "b", false, 2},
           {"same name and file replaces", "A", "a", false, 2},
           {"same name, other file is renamed", "A", "other", false, 3},
           {"delete", "B", "", true, 2},
       }) {
    SCOPED_TRACE(s.what);
    CMasterClip clip = MakeClip(s.name, s.file);
    // The delete passes an empty file although B was stored with "b": the name alone picks the
    // clip.
    ASSERT_EQ(s.remove ? rbnDelClip(space.Handle(), &clip) : rbnAddClip(space.Handle(), &clip), RBN_OK);
    EXPECT_EQ(Count(space.Handle()), s.count);
    EXPECT_EQ(Count(space.Handle()), space.Clips().size());
  }
  rbnMarkAllClips(space.Handle());
  rbnDeleteMarkedClips(space.Handle());
  EXPECT_EQ(Count(space.Handle()), 0u);
}

// Ten rows go through both ways and six clips remain: one row replaces an earlier one, and three
// (the refused name, the empty one and the blank-led one) are not stored. Statuses, log lines,
// callback views and stored clips must agree between the two spaces.
TEST(Batch, AddIsTheOneByOneAdds) {
  Batch batch;
  batch.Add("KEEP", "/m/keep.mxf", 0, 100, 0, 5, 7, 8);
  batch.Add("ZED", "/m/zed.mxf", 10, 60, 1);
  batch.Add("KEEP", "/m/keep.mxf", 0, 80);      // same file: replaces
  batch.Add("KEEP", "/m/other.mxf", 0, 40);     // other file: renamed
  batch.Add("NO", "/m/no.mxf", 0, 10);          // refused by the callback
  batch.Add("", "/m/empty.mxf", 0, 10);         // no name
  batch.Add(" LEAD", "/m/blank.mxf", 0, 10);    // blank-led name
  batch.Add("ALPHA", "/m/alpha.mxf", 5, 1000);  // sorts first: the timeline is laid out again
  batch.Add("TOOSHORT", "/m/s.mxf", 0, 50);
  // Row 9: a duration longer than the source is clamped.
  batch.Add("CLAMP", "/m/c.mxf", 0, 50);
  // The source is 50 long, so in point plus duration is beyond it (0 + 900 > 50), and the clamp in
  // timeline.h falls back to the whole source, duration 50.
  batch.rows.back().dwTimelineDur = 900;

  ClipSpace single;
  Asked singleAsked;
  rbnSetAddCallback(single.Handle(), reinterpret_cast<intptr_t>(&singleAsked), &Asked::OnAdd);
  LogCapture singleLog;
  std::vector<uint32_t> singleStatuses;
  std::vector<Seen> singleBack;
  // The one-by-one adds go first because Clip reads batch.rows, and rbnAddClips later overwrites
  // names and places there. Run the other way round, row 3 would enter the single space under its
  // new name.
  for (size_t i = 0; i < batch.rows.size(); ++i) {
    CMasterClip clip = batch.Clip(i);
    singleStatuses.push_back(rbnAddClip(single.Handle(), &clip));
    // rbnAddClip writes the stored name and place into the clip handed over; they are kept here to
    // be compared with what the batch writes into its rows.
    singleBack.push_back(SeenOf(clip));
  }
  // Taken before the batch starts, since singleLog is still in scope then and the batch's lines
  // must not get into this list.
  const std::vector<LogLine> singleLines = singleLog.Lines();

  ClipSpace batched;
  Asked batchAsked;
  rbnSetAddCallback(batched.Handle(), reinterpret_cast<intptr_t>(&batchAsked), &Asked::OnAdd);
  // Filled with 7 so that a status the batch fails to write differs from the one-by-one status it
  // is compared with.
  std::vector<uint32_t> statuses(batch.rows.size(), 7);
  LogCapture batchLog;
  // The size counts the zero that std::string keeps behind its last character. The call as a whole
  // answers RBN_E_NOT_ADDED although six clips are stored at the end: a refused row does not stop
  // the rows after it, and the statuses tell which went in.
  EXPECT_EQ(rbnAddClips(batched.Handle(), batch.rows.data(), static_cast<uint32_t>(batch.rows.size()),
                        batch.text.data(), batch.text.size() + 1, statuses.data()),
            RBN_E_NOT_ADDED);

  EXPECT_EQ(statuses, singleStatuses);
  EXPECT_EQ(statuses[4], RBN_E_NOT_ADDED);
  EXPECT_EQ(statuses[0], RBN_OK);
  EXPECT_EQ(batchLog.Lines(), singleLines);
  EXPECT_EQ(batchAsked.clips, singleAsked.clips);
  std::vector<Seen> stored, storedSingle;
  for (const CMasterClip& clip : batched.Clips()) stored.push_back(SeenOf(clip));
  for (const CMasterClip& clip : single.Clips()) storedSingle.push_back(SeenOf(clip));
  EXPECT_EQ(stored, storedSingle);
  ASSERT_EQ(stored.size(), 6u);
  // Each added row carries back the name and place it was stored under.
  for (size_t i = 0; i < batch.rows.size(); ++i) {
    // For a row that was not added, nothing is checked here about the name and place it carries.
    if (statuses[i] != RBN_OK) continue;
    SCOPED_TRACE(i);
    const RBNCLIPROW& row = batch.rows[i];
    EXPECT_EQ(std::string(row.szClip, row.dwClipLength), std::get<0>(singleBack[i]));
    EXPECT_EQ(row.dwTimelineIn, std::get<4>(singleBack[i]));
    EXPECT_EQ(row.dwTimelineDur, std::get<5>(singleBack[i]));
  }
  EXPECT_NE(std::string(batch.rows[3].szClip, batch.rows[3].dwClipLength), "KEEP");
}

// A batch's names and files as rbnAddClipsText reads them: name, zero, file, zero, row by row.
std::string NamedText(const Batch& batch) {
  // The first row becomes "KEEP", a zero, "/m/keep.mxf" and a zero, 17 bytes, so its file starts
  // at offset 5 here against 0 in batch.text. A name is copied by its length and a file up to its
  // zero.
  std::string text;
  for (const RBNCLIPROW& row : batch.rows) {
    text.append(row.szClip, std::min<size_t>(row.dwClipLength, sizeof row.szClip));
    text.push_back('\0');
    text += batch.text.c_str() + row.dwFileOffset;
    text.push_back('\0');
  }
  return text;
}

TEST(Batch, AddOfNamesInTheTextIsTheAddOfRows) {
  Batch batch;
  batch.Add("KEEP", "/m/keep.mxf", 0, 100, 0, 5, 7, 8);
  batch.Add("ZED", "/m/zed.mxf", 10, 60, 1);
  batch.Add("KEEP", "/m/keep.mxf", 0, 80);      // same file: replaces
  batch.Add("KEEP", "/m/other.mxf", 0, 40);     // other file: renamed
  batch.Add("NO", "/m/no.mxf", 0, 10);          // refused by the callback
  batch.Add("", "/m/empty.mxf", 0, 10);         // no name
  batch.Add("EIGHTCHR", "", 0, 10);             // eight bytes, no file name
  batch.Add("ALPHA", "/m/alpha.mxf", 5, 1000);
  const std::string text = NamedText(batch);

  struct Outcome {
    uint32_t status;
    std::vector<uint32_t> statuses;
    std::vector<Seen> back, stored, asked;
    std::vector<LogLine> lines;
  };
  // Runs the same adds in a clip space of its own, through rbnAddClipsText when named is true and
  // rbnAddClips otherwise, and returns what a host can see of it. The rows are copied first, so
  // batch stays as built and serves as the reference for both runs.
  auto run = [&](bool named) {
    ClipSpace space;
    Asked asked;
    rbnSetAddCallback(space.Handle(), reinterpret_cast<intptr_t>(&asked), &Asked::OnAdd);
    std::vector<RBNCLIPROW> rows = batch.rows;
    if (named) {
      // Only the text says the names and files.
      for (RBNCLIPROW& row : rows) {
        // Values that would show if they were read: 99 is longer than a name may be, and 12345
        // lies beyond the text. The call has to replace them with what it finds in the text.
        row.dwClipLength = 99;
        std::memset(row.szClip, 'X', sizeof row.szClip);
        row.dwFileOffset = row.dwFileLength = 12345;
      }
    }
    Outcome outcome;
    outcome.statuses.assign(rows.size(), 7);
    LogCapture log;
    const auto n = static_cast<uint32_t>(rows.size());
    // The named text is passed with its plain size because the last file's zero is already inside
    // it.
    outcome.status = named ? rbnAddClipsText(space.Handle(), rows.data(), n, text.data(), text.size(),
                                             outcome.statuses.data())
                           : rbnAddClips(space.Handle(), rows.data(), n, batch.text.data(), batch.text.size() + 1,
                                         outcome.statuses.data());
    outcome.lines = log.Lines();
    for (size_t i = 0; i < rows.size(); ++i) {
      const RBNCLIPROW& row = rows[i];
      // The file is left empty in this tuple, as offsets differ between the two texts; the check
      // below compares the files through each row's own offset and length.
      outcome.back.emplace_back(std::string(row.szClip, row.dwClipLength), "", row.dwSrcIn, row.dwSrcOut,
                                row.dwTimelineIn, row.dwTimelineDur, row.dwMark, row.llCreated, row.dwUser1,
                                row.dwUser2);
      EXPECT_EQ(std::string((named ? text : batch.text).data() + row.dwFileOffset, row.dwFileLength),
                std::string(batch.text.c_str() + batch.rows[i].dwFileOffset))
          << i;
    }
    for (const CMasterClip& clip : space.Clips()) outcome.stored.push_back(SeenOf(clip));
    outcome.asked = asked.clips;
    return outcome;
  };
  const Outcome rows = run(false);
  const Outcome named = run(true);
  EXPECT_EQ(named.status, RBN_E_NOT_ADDED);
  EXPECT_EQ(named.status, rows.status);
  EXPECT_EQ(named.statuses, rows.statuses);
  // Covers the rows that were not added as well: "NO" and the empty name must come back with the
  // name from the text, not with 99 and the X bytes.
  EXPECT_EQ(named.back, rows.back);
  EXPECT_EQ(named.stored, rows.stored);
  EXPECT_EQ(named.asked, rows.asked);
  EXPECT_EQ(named.lines, rows.lines);
  // Eight rows, less one that replaces, one refused and one without a name.
  EXPECT_EQ(named.stored.size(), 5u);
}

// A text that breaks off anywhere refuses the whole batch: in each case the first row, GOOD, can
// be read, yet no clip is added and no status is written.
TEST(Batch, AddOfNamesInTheTextRefusesATextItCannotRead) {
  struct Case {
    const char* what;
    std::string text;
    uint32_t n;
  };
  using namespace std::string_literals;
  // The s suffix keeps the zeros inside the literals, and the size passed on stops at the last
  // character written. In the second case that is 12 bytes, so the zero std::string keeps behind
  // "/b" lies outside the text and does not end the file.
  for (const Case& c : std::vector<Case>{
           {"name of nine bytes", "GOOD\0/a\0NINEBYTES\0/b\0"s, 2},
           {"text ends before the last file's zero", "GOOD\0/a\0B\0/b"s, 2},
           {"text ends after a name", "GOOD\0/a\0B\0"s, 2},
           {"text ends before a name", "GOOD\0/a\0"s, 2},
           {"name without its zero", "GOOD\0/a\0BBBBBBBBB"s, 2},
       }) {
    SCOPED_TRACE(c.what);
    ClipSpace space;
    std::vector<RBNCLIPROW> rows(c.n);
    std::vector<uint32_t> statuses(c.n, 7);
    LogCapture log;
    EXPECT_EQ(rbnAddClipsText(space.Handle(), rows.data(), c.n, c.text.data(), c.text.size(), statuses.data()),
              RBN_E_MISSING_ARG);
    EXPECT_EQ(log.Texts(), Names{"rbnAddClipsText(0xE8090005)"});
    EXPECT_EQ(statuses, std::vector<uint32_t>(c.n, 7));
    EXPECT_EQ(Count(space.Handle()), 0u);
  }
  ClipSpace space;
  RBNCLIPROW row{};
  uint32_t status = 7;
  // With a count of 0, a null text and null statuses are accepted; the calls below fail on one bad
  // argument at a time.
  EXPECT_EQ(rbnAddClipsText(space.Handle(), &row, 0, nullptr, 0, nullptr), RBN_OK);
  EXPECT_EQ(rbnAddClipsText(space.Handle(), &row, 1, nullptr, 0, &status), RBN_E_MISSING_ARG);
  // The size 5 takes in the literal's own closing zero: "A", zero, "/a", zero.
  EXPECT_EQ(rbnAddClipsText(space.Handle(), nullptr, 1, "A\0/a", 5, &status), RBN_E_MISSING_ARG);
  EXPECT_EQ(rbnAddClipsText(space.Handle(), &row, 1, "A\0/a", 5, nullptr), RBN_E_MISSING_ARG);
  EXPECT_EQ(rbnAddClipsText(nullptr, &row, 1, "A\0/a", 5, &status), RBN_E_NULL_HANDLE);
  // None of the refused calls wrote a status.
  EXPECT_EQ(status, 7u);
  EXPECT_EQ(Count(space.Handle()), 0u);
}

// The damaged row is the second one, so these cases also show that rows are checked before the
// first is added: GOOD must not be in the clip space afterwards.
TEST(Batch, AddRefusesRowsItCannotRead) {
  struct Case {
    const char* what;
    uint32_t clipLength;
    uint32_t fileOffset;
    uint32_t fileLength;
    size_t textSize;
  };
  const char text[] = "/m/a.mxf";  // 9 bytes with its zero
  // A file needs offset + length + 1 bytes of text. Length 9 at offset 0 needs 10 of the 9 there
  // are; length 8 needs 9, which is one too many when the size given is 8. In the first case the
  // file is in order, so the name's length alone causes the refusal.
  for (const Case& c : std::vector<Case>{
           {"name of nine bytes", 9, 0, 8, sizeof text},
           {"file past the text", 1, 0, 9, sizeof text},
           {"file without its zero", 1, 0, 8, 8},
           {"offset past the text", 1, 20, 0, sizeof text},
           {"offset and length wrapping", 1, 0xFFFFFFF0u, 0x20u, sizeof text},
       }) {
    SCOPED_TRACE(c.what);
    ClipSpace space;
    Batch batch;
    // This row's offset 0 and length 8 are right for the local text as well, which is what the
    // call gets in place of batch.text.
    batch.Add("GOOD", "/m/a.mxf", 0, 10);
    batch.Add("A", "", 0, 10);
    batch.rows[1].dwClipLength = c.clipLength;
    batch.rows[1].dwFileOffset = c.fileOffset;
    batch.rows[1].dwFileLength = c.fileLength;
    uint32_t statuses[2] = {7, 7};
    LogCapture log;
    EXPECT_EQ(rbnAddClips(space.Handle(), batch.rows.data(), 2, text, c.textSize, statuses), RBN_E_MISSING_ARG);
    EXPECT_EQ(log.Texts(), Names{"rbnAddClips(0xE8090005)"});
    EXPECT_EQ(statuses[0], 7u);
    EXPECT_EQ(Count(space.Handle()), 0u);
  }
}

TEST(Batch, NullArguments) {
  ClipSpace space;
  space.Add("A", "a");
  RBNCLIPROW row{};
  uint32_t status = 7;
  uint32_t copied = 7;
  char text[8];
  struct Case {
    const char* what;
    uint32_t result;
    uint32_t expected;
    std::vector<std::string> lines;
  };
  std::vector<Case> cases;
  // Gives each call its own capture, so the log lines compared belong to that call alone. The
  // lines are checked at once, the statuses together after the last call.
  auto call = [&](const char* what, auto f, uint32_t expected, std::vector<std::string> lines) {
    LogCapture log;
    const uint32_t result = f();
    cases.push_back({what, result, expected, lines});
    EXPECT_EQ(log.Texts(), lines) << what;
  };
  call("count into null", [&] { return rbnGetNumClips(space.Handle(), nullptr); }, RBN_E_MISSING_ARG,
       {"rbnGetNumClips(0xE8090005)"});
  call("add of null rows", [&] { return rbnAddClips(space.Handle(), nullptr, 1, "", 1, &status); }, RBN_E_MISSING_ARG,
       {"rbnAddClips(0xE8090005)"});
  call("add without statuses", [&] { return rbnAddClips(space.Handle(), &row, 1, "", 1, nullptr); },
       RBN_E_MISSING_ARG, {"rbnAddClips(0xE8090005)"});
  call("add without text", [&] { return rbnAddClips(space.Handle(), &row, 1, nullptr, 0, &status); },
       RBN_E_MISSING_ARG, {"rbnAddClips(0xE8090005)"});
  // A count of 0 is answered before the pointers matter, and without a log line.
  call("add of none, all null", [&] { return rbnAddClips(space.Handle(), nullptr, 0, nullptr, 0, nullptr); }, RBN_OK,
       {});
  call("copy into null rows", [&] { return rbnGetClips(space.Handle(), nullptr, 1, text, 8, 1, 0, &copied); },
       RBN_E_MISSING_ARG, {"rbnGetClips(0xE8090005)"});
  call("copy without copied", [&] { return rbnGetClips(space.Handle(), &row, 1, text, 8, 1, 0, nullptr); },
       RBN_E_MISSING_ARG, {"rbnGetClips(0xE8090005)"});
  call("named clip into null row", [&] { return rbnGetNamedClip(space.Handle(), "A", nullptr, text, 8); },
       RBN_E_MISSING_ARG, {"rbnGetNamedClip(0xE8090005)"});
  call("named clip of null name", [&] { return rbnGetNamedClip(space.Handle(), nullptr, &row, text, 8); },
       RBN_E_MISSING_ARG, {"rbnGetNamedClip(0xE8090005)"});
  // A null text is refused because a size of 8 is claimed for it; with size 0 it is allowed, as
  // the end of this test shows.
  call("copy into null text of some size", [&] { return rbnGetClips(space.Handle(), &row, 1, nullptr, 8, 1, 0, &copied); },
       RBN_E_MISSING_ARG, {"rbnGetClips(0xE8090005)"});
  for (const Case& c : cases) EXPECT_EQ(c.result, c.expected) << c.what;
  // The refused calls left both outputs at their starting value.
  EXPECT_EQ(status, 7u);
  EXPECT_EQ(copied, 7u);

  // n 0 copies nothing and leaves the cursor, restart or not: the next step gives "B".
  space.Add("B", "b");
  CMasterClip clip;
  ASSERT_EQ(rbnGetClip(space.Handle(), &clip, 1, 0), RBN_OK);
  // Cursor 0 stands on A. Had the restart been carried out, the step after this call would give A
  // again instead of B.
  EXPECT_EQ(rbnGetClips(space.Handle(), &row, 0, text, sizeof text, 1, 0, &copied), RBN_OK);
  EXPECT_EQ(copied, 0u);
  EXPECT_EQ(rbnGetClip(space.Handle(), &clip, 0, 0), RBN_OK);
  EXPECT_EQ(NameOf(clip), "B");
  // No text at all: the row comes without its file name.
  EXPECT_EQ(rbnGetClips(space.Handle(), &row, 1, nullptr, 0, 1, 1, &copied), RBN_OK);
  EXPECT_EQ(copied, 1u);
  EXPECT_EQ(row.dwFileOffset, RBN_ROW_NO_FILE);
  EXPECT_EQ(std::string(row.szClip, row.dwClipLength), "A");
}

// The walk of rbnGetClip: every status and clip, twice round, starting with restart.
std::vector<std::pair<uint32_t, Seen>> SingleWalk(void* handle, uint32_t selector, size_t steps) {
  // A step that gives no clip is stored with an empty Seen, so what the clip object still holds
  // from the step before does not enter the comparison.
  std::vector<std::pair<uint32_t, Seen>> walk;
  CMasterClip clip;
  for (size_t i = 0; i < steps; ++i) {
    const uint32_t status = rbnGetClip(handle, &clip, i == 0 ? 1 : 0, selector);
    walk.emplace_back(status, status == RBN_OK ? SeenOf(clip) : Seen{});
  }
  return walk;
}

// The same walk in batches of n: each row a step, a batch that ends the
// walk one step more.
std::vector<std::pair<uint32_t, Seen>> BatchWalk(void* handle, uint32_t selector, size_t steps, uint32_t n) {
  // n must be at least 1: a batch of 0 copies nothing and answers RBN_OK, so the loop would not
  // end. The text must also hold the files of a whole batch, or a call stops early and the check
  // that copied equals n fails.
  std::vector<std::pair<uint32_t, Seen>> walk;
  std::vector<RBNCLIPROW> rows(n);
  std::vector<char> text(4096);
  for (bool first = true; walk.size() < steps; first = false) {
    // 99 is above the largest batch used, 50, so a count that was not written fails the check
    // against n.
    uint32_t copied = 99;
    const uint32_t status =
        rbnGetClips(handle, rows.data(), n, text.data(), text.size(), first ? 1 : 0, selector, &copied);
    EXPECT_LE(copied, n);
    // Turned into Seen values before the next call, which reuses rows and text.
    for (uint32_t i = 0; i < copied; ++i) walk.emplace_back(RBN_OK, SeenOf(rows[i], text.data()));
    // With six clips and batches of 7, one call gives six rows and the end status together, which
    // makes the seven steps the single walk takes.
    if (status == RBN_NO_MORE_CLIPS) {
      walk.emplace_back(status, Seen{});
    } else {
      EXPECT_EQ(status, RBN_OK);
      EXPECT_EQ(copied, n);
    }
  }
  // The last batch may run over: batches of 50 give 7 steps a call, so three calls make 21, cut
  // here to 15.
  walk.resize(steps);
  return walk;
}

TEST(Batch, CopyIsTheOneByOneWalk) {
  ClipSpace space;
  for (const char* name : {"E", "A", "D", "B", "C"}) space.Add(name, (std::string("/media/") + name).c_str(), 3, 90);
  // F carries a mark, a creation time and a user value, so a copy that drops one of these fields
  // does not pass for equal.
  CMasterClip marked = MakeClip("F", "/media/f", 1, 2);
  marked.dwMark = 1;
  marked.SetCreationTime(77);
  marked.Record().dwUser1 = 5;
  ASSERT_EQ(rbnAddClip(space.Handle(), &marked), RBN_OK);
  const size_t steps = 15;  // twice round and more
  for (uint32_t selector : {0u, 1u}) {
    const auto single = SingleWalk(space.Handle(), selector, steps);
    // Six clips and then the end; the next step starts over at the first clip. Fifteen steps are
    // thus two full rounds of 7 and one clip.
    ASSERT_EQ(single[6].first, RBN_NO_MORE_CLIPS);
    // The sizes divide the six clips evenly (1, 2, 3), match them (6) or exceed them (7, 50),
    // which moves the end of the walk to different places within a batch.
    for (uint32_t n : {1u, 2u, 3u, 6u, 7u, 50u}) {
      SCOPED_TRACE("selector " + std::to_string(selector) + ", batches of " + std::to_string(n));
      EXPECT_EQ(BatchWalk(space.Handle(), selector, steps, n), single);
    }
  }
  // The cursors stay apart: a batch on cursor 1 leaves cursor 0 on its clip.
  CMasterClip clip;
  ASSERT_EQ(rbnGetClip(space.Handle(), &clip, 1, 0), RBN_OK);
  RBNCLIPROW rows[3];
  char text[64];
  uint32_t copied = 0;
  ASSERT_EQ(rbnGetClips(space.Handle(), rows, 3, text, sizeof text, 1, 1, &copied), RBN_OK);
  ASSERT_EQ(rbnGetClip(space.Handle(), &clip, 0, 0), RBN_OK);
  // The batch took A, B and C on cursor 1; a shared cursor would give D here.
  EXPECT_EQ(NameOf(clip), "B");
}

TEST(Batch, CopyStopsAtTheClipWhoseFileDoesNotFit) {
  ClipSpace space;
  space.Add("A", "/a");
  space.Add("B", "/a-much-longer-file-name");
  space.Add("C", "/c");
  RBNCLIPROW rows[3];
  char text[8];  // "/a" and its zero, then no room for B's file
  uint32_t copied = 0;
  // "/a" and its zero take 3 of the 8 bytes, and B's file needs 25. B still comes, without its
  // file, as the last row of the call, and the status is RBN_OK because the walk has not ended.
  ASSERT_EQ(rbnGetClips(space.Handle(), rows, 3, text, sizeof text, 1, 0, &copied), RBN_OK);
  ASSERT_EQ(copied, 2u);
  EXPECT_EQ(SeenOf(rows[0], text), SeenOf(space.Clips()[0]));
  EXPECT_EQ(std::get<0>(SeenOf(rows[1], text)), "B");
  EXPECT_EQ(std::get<1>(SeenOf(rows[1], text)), "<none>");
  // The full length is reported even though the file was left out, so a host can tell how much
  // room it needs.
  EXPECT_EQ(rows[1].dwFileLength, std::strlen("/a-much-longer-file-name"));
  // The walk goes on after the clip whose file was left out.
  ASSERT_EQ(rbnGetClips(space.Handle(), rows, 3, text, sizeof text, 0, 0, &copied), RBN_NO_MORE_CLIPS);
  // The text is filled from its start again on each call, so C's short file fits.
  ASSERT_EQ(copied, 1u);
  EXPECT_EQ(SeenOf(rows[0], text), SeenOf(space.Clips()[2]));
}

TEST(Batch, CopyOfNamesInTheTextIsTheCopyOfRows) {
  ClipSpace space;
  for (const char* name : {"E", "ALPHA", "DDDDDDDD", "B", "C"}) {
    space.Add(name, (std::string("/media/") + name + ".mxf").c_str(), 3, 90);
  }
  space.Add("NOFILE", "");
  // Text rooms: all of it; the first two rows exactly; one byte less (the second row's name fits, its file not).
  const size_t firstTwo = std::strlen("ALPHA") + 1 + std::strlen("/media/ALPHA.mxf") + 1 +  //
                          std::strlen("B") + 1 + std::strlen("/media/B.mxf") + 1;
  for (const size_t room : {size_t{4096}, firstTwo, firstTwo - 1}) {
    for (uint32_t n : {1u, 2u, 6u, 7u}) {
      SCOPED_TRACE("room " + std::to_string(room) + ", batches of " + std::to_string(n));
      std::vector<RBNCLIPROW> plain(n), named(n);
      // One byte more than the call is told about, to show a write past the room.
      std::vector<char> plainText(4096), namedText(room + 1, '#');
      uint32_t plainCopied = 0, namedCopied = 0;
      // Both calls restart cursor 1, so they begin at the first clip whatever the round before
      // left behind.
      const uint32_t plainStatus =
          rbnGetClips(space.Handle(), plain.data(), n, plainText.data(), plainText.size(), 1, 1, &plainCopied);
      const uint32_t namedStatus =
          rbnGetClipsText(space.Handle(), named.data(), n, namedText.data(), room, 1, 1, &namedCopied);
      EXPECT_EQ(namedText[room], '#');  // nothing past the room given
      // A batch of one needs 23 bytes for ALPHA and its file, which fit in the smallest room, 37.
      const bool fits = room == 4096 || n < 2;
      if (fits) {
        EXPECT_EQ(namedStatus, plainStatus);
        EXPECT_EQ(namedCopied, plainCopied);
      } else {
        EXPECT_EQ(namedStatus, RBN_OK);
        // Room 38 holds two rows exactly, and a third, if asked for, comes without its file: 2
        // rows for n 2, 3 for n 6 or 7. Room 37 has 12 bytes left after B's name where its file
        // needs 13, so B is the last row.
        EXPECT_EQ(namedCopied, room == firstTwo ? std::min(n, 3u) : 2u);
      }
      std::string expected;
      for (uint32_t i = 0; i < namedCopied; ++i) {
        SCOPED_TRACE(i);
        const RBNCLIPROW& row = named[i];
        const Seen seen = SeenOf(row, namedText.data());
        // A row without its file still has its name in szClip, but adds nothing to the expected
        // text.
        if (row.dwFileOffset == RBN_ROW_NO_FILE) {
          EXPECT_EQ(i + 1, namedCopied);  // the last row of the call
          EXPECT_EQ(std::get<0>(seen), std::get<0>(SeenOf(plain[i], plainText.data())));
          continue;
        }
        EXPECT_EQ(seen, SeenOf(plain[i], plainText.data()));
        const std::string name(row.szClip, row.dwClipLength);
        expected += name + '\0' + std::get<1>(seen) + '\0';
      }
      // The text is each name and file in turn, and nothing else.
      EXPECT_EQ(std::string(namedText.data(), expected.size()), expected);
    }
  }
}

// The lookup must not use the prefix rule of KeyAgrees, by which NEWS agrees with NEWSROOM. The
// names beginning with NEWR and filled up with \xff sort directly before NEWS, and the \x01 names
// directly after their prefix, so a search that lands one clip off is caught.
TEST(Batch, NamedClipIsTheExactName) {
  struct Case {
    std::vector<std::string> stored;
    std::string name;
    bool found;
  };
  for (const Case& c : std::vector<Case>{
           {{"NEWSROOM", "AAAA"}, "NEWS", false},
           {{"NEWS", "NEWSROOM", "AAAA"}, "NEWS", true},
           {{"NEWSROOM"}, "NEWSROOM", true},
           {{"NEWS"}, "NEWSROOM", false},
           {{"A", "A\x01", "A\x01\x01"}, "A\x01", true},
           {{"A\x01\x01", "B"}, "A\x01", false},
           {{"\x01", "\xff"}, "\x01", true},
           {{"NEWR\xff\xff\xff\xff", "NEWSA"}, "NEWS", false},
           {{"NEWR\xff\xff\xff\xff", "NEWS"}, "NEWS", true},
           {{"\xff\xff\xff\xff\xff\xff\xff\xff"}, "\xff\xff\xff\xff\xff\xff\xff\xff", true},
           {{}, "A", false},
       }) {
    SCOPED_TRACE(c.name);
    ClipSpace space;
    for (const std::string& name : c.stored) space.Add(name.c_str(), ("/m/" + name).c_str());
    std::vector<std::string> sorted = c.stored;
    // Compared as unsigned bytes because char may be signed, and \xff would then sort before \x01,
    // against the clip space's order.
    std::sort(sorted.begin(), sorted.end(), [](const std::string& a, const std::string& b) {
      return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                          [](char x, char y) { return static_cast<unsigned char>(x) < static_cast<unsigned char>(y); });
    });
    ASSERT_EQ(space.Names(), sorted);  // stored as given, none renamed
    RBNCLIPROW row{};
    row.dwSrcOut = 12345;  // left as it was when nothing is found
    char text[64] = {};
    const uint32_t status = rbnGetNamedClip(space.Handle(), c.name.c_str(), &row, text, sizeof text);
    EXPECT_EQ(status, c.found ? RBN_OK : RBN_NOT_FOUND);
    if (c.found) {
      EXPECT_EQ(std::get<0>(SeenOf(row, text)), c.name);
      EXPECT_EQ(std::get<1>(SeenOf(row, text)), "/m/" + c.name);
    } else {
      EXPECT_EQ(row.dwSrcOut, 12345u);
    }
  }
}

TEST(Batch, NamedClipAgainstEveryStoredName) {
  // A fixed seed gives the same names on each run, so a failure can be repeated.
  std::mt19937 random(20270104);
  // Few byte values, so that names often share a beginning; they include the lowest and highest a
  // name can hold and both sides of 0x80, where signed and unsigned order part.
  const std::string bytes = {'\x01', 'A', 'B', '\x7f', '\x80', '\xff'};
  auto name = [&] {
    std::string text(1 + random() % 8, 'A');
    for (char& ch : text) ch = bytes[random() % bytes.size()];
    return text;
  };
  ClipSpace space;
  // std::string compares its characters as unsigned bytes, so the map runs in the clip space's
  // name order. The cursor check at the end relies on that to find the second clip.
  std::map<std::string, Seen> stored;
  for (int i = 0; i < 300; ++i) {
    const std::string n = name();
    CMasterClip clip = MakeClip(n.c_str(), ("/m/" + n).c_str(), 0, 10);
    if (rbnAddClip(space.Handle(), &clip) != RBN_OK) continue;
  }
  // Read back from the clip space, not gathered while adding: a name drawn twice has the same file
  // and replaces the earlier clip, and later adds can move the timeline places of earlier ones.
  for (const CMasterClip& clip : space.Clips()) stored[NameOf(clip)] = SeenOf(clip);
  CMasterClip cursor;
  // Puts cursor 0 on the first clip before the lookups, so that a lookup that moves it is noticed
  // afterwards.
  ASSERT_EQ(rbnGetClip(space.Handle(), &cursor, 1, 0), RBN_OK);
  std::vector<std::string> keys;
  for (const auto& [n, seen] : stored) keys.push_back(n);
  // A fresh name may happen to be stored, so the map decides for each key whether it should be
  // found.
  for (int i = 0; i < 300; ++i) keys.push_back(name());
  for (const std::string& key : keys) {
    SCOPED_TRACE(key);
    RBNCLIPROW row{};
    char text[64];
    const uint32_t status = rbnGetNamedClip(space.Handle(), key.c_str(), &row, text, sizeof text);
    const auto at = stored.find(key);
    ASSERT_EQ(status, at != stored.end() ? RBN_OK : RBN_NOT_FOUND);
    if (at != stored.end()) {
      EXPECT_EQ(SeenOf(row, text), at->second);
    }
  }
  // No cursor moved: cursor 0 goes on from the second clip.
  ASSERT_EQ(rbnGetClip(space.Handle(), &cursor, 0, 0), RBN_OK);
  EXPECT_EQ(NameOf(cursor), std::next(stored.begin())->first);
}

}  // namespace
}  // namespace rbtest
