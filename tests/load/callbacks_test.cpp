// The host's own callbacks stay the host's during a load: its delete
// callback hears of its clips a load replaces, its add callback may refuse
// a clip, and the load says what the clip space did with each.
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "load_support.h"
#include "support/clip_space.h"
#include "support/test_support.h"

using rbltest::Clip;
using rbltest::Loaded;
using rbltest::LoadText;
using rbltest::Options;
using rbltest::Space;
using Lines = std::vector<std::string>;
using Clips = std::vector<Clip>;

namespace {

// The same clip of a CSV and of an EDL, at line 2 of either.
struct List {
  const char* name;
  std::string text;
  uint32_t input;
};

std::vector<List> ListsOf(const char* name, const char* file, const char* srcIn, const char* srcOut) {
  return {
      {"CSV", std::string("name,file,in,out\n") + name + "," + file + "," + srcIn + "," + srcOut + "\n", RBL_INPUT_CSV},
      {"EDL",
       std::string("TITLE: t\n001  ") + name + " V C " + srcIn + " " + srcOut + " 00:00:00:00 00:00:01:15\n" +
           "* SOURCE FILE: " + file + "\n",
       RBL_INPUT_EDL},
  };
}

// An add callback that refuses the names it is given.
struct Refuser {
  std::set<std::string> names;
  std::vector<std::string> asked;

  static intptr_t OnAdd(intptr_t user, void*, CMasterClip* clip) {
    auto* self = reinterpret_cast<Refuser*>(user);
    const std::string name = rbtest::NameOf(*clip);
    self->asked.push_back(name);
    return self->names.count(name) != 0 ? 1 : 0;
  }
};

}  // namespace

// A clip of the host's that a list's clip of the same name and file
// replaces goes through the host's delete callback, and the load says so.
TEST(HostCallbacks, DeleteCallbackHearsOfAReplacedClip) {
  for (const List& list : ListsOf("NEWS", "a.mov", "00:00:00:10", "00:00:01:25")) {
    SCOPED_TRACE(list.name);
    Space space;
    space.Add("NEWS", "a.mov", 0, 100);
    rbtest::CallbackLog log;
    rbnSetDelCallback(space.Handle(), reinterpret_cast<intptr_t>(&log), &rbtest::CallbackLog::OnDel);
    const Loaded loaded = LoadText(list.text, Options(list.input), &space);
    ASSERT_EQ(loaded.status, RBL_OK);
    ASSERT_EQ(log.DeletedNames(), Lines{"NEWS"});
    EXPECT_EQ(log.deleted[0].Record().dwSrcIn, 0u);
    EXPECT_EQ(log.deleted[0].Record().dwSrcOut, 100u);
    EXPECT_EQ(loaded.clips, (Clips{{"NEWS", "a.mov", 10, 55, 0, 45}}));
    EXPECT_EQ(loaded.Said("replaced"), Lines{"replaced 2: NEWS from a.mov replaced NEWS from a.mov"});
    EXPECT_EQ(loaded.summary.qwReplaced, 1u);
  }
}

// The clip space may replace the host's clip and store the list's under
// another name all the same; both are said.
TEST(HostCallbacks, ReplacedClipOfARenamedAddIsSaid) {
  for (const List& list : ListsOf("NEWS", "a.mov", "00:00:00:10", "00:00:01:25")) {
    SCOPED_TRACE(list.name);
    Space space;
    space.Add("NEWS", "a.mov", 0, 100);
    space.Add("NEWS", "b.mov", 0, 100);
    rbtest::CallbackLog log;
    rbnSetDelCallback(space.Handle(), reinterpret_cast<intptr_t>(&log), &rbtest::CallbackLog::OnDel);
    const Loaded loaded = LoadText(list.text, Options(list.input), &space);
    ASSERT_EQ(loaded.status, RBL_OK);
    EXPECT_EQ(log.DeletedNames(), Lines{"NEWS"});
    EXPECT_EQ(loaded.clips, (Clips{{"NEWSAAAA", "b.mov", 0, 100, 0, 100}, {"NEWSAAAB", "a.mov", 10, 55, 400, 45}}));
    EXPECT_EQ(loaded.Said("replaced"), Lines{"replaced 2: NEWS from a.mov replaced NEWS from a.mov"});
    EXPECT_EQ(loaded.Said("renamed"), Lines{"renamed 2: NEWS from a.mov stored as NEWSAAAB"});
    EXPECT_EQ(loaded.summary.qwReplaced, 1u);
  }
}

// A CSV is named in a scratch clip space of the loader's before its clips
// are added to the host's: a row that replaces an earlier row's clip never
// reaches the host's delete callback, as no clip of the host's is removed.
TEST(HostCallbacks, CsvRowsReplacedWithinTheListAreNotTheHosts) {
  Space space;
  rbtest::CallbackLog log;
  rbnSetDelCallback(space.Handle(), reinterpret_cast<intptr_t>(&log), &rbtest::CallbackLog::OnDel);
  const Loaded loaded = LoadText("name,file,in,out\nNEWS,a.mov,0,100\nNEWS,a.mov,10,50\n", Options(RBL_INPUT_CSV), &space);
  ASSERT_EQ(loaded.status, RBL_OK);
  EXPECT_EQ(log.DeletedNames(), Lines{});
  EXPECT_EQ(loaded.clips, (Clips{{"NEWS", "a.mov", 10, 50, 0, 40}}));
  EXPECT_EQ(loaded.Said("replaced"), Lines{"replaced 3: NEWS from a.mov replaced NEWS from a.mov"});
}

// A clip whose name a clip of the host's of another file takes is renamed
// by the clip space, and the load says so.
TEST(HostCallbacks, NameTakenByTheHostsClipIsRenamed) {
  for (const List& list : ListsOf("OTHER", "d.mov", "00:00:00:00", "00:00:01:15")) {
    SCOPED_TRACE(list.name);
    Space space;
    space.Add("OTHER", "c.mov", 0, 100);
    const Loaded loaded = LoadText(list.text, Options(list.input), &space);
    ASSERT_EQ(loaded.status, RBL_OK);
    EXPECT_EQ(loaded.clips, (Clips{{"OTHER", "c.mov", 0, 100, 0, 100}, {"OTHERAAA", "d.mov", 0, 45, 400, 45}}));
    EXPECT_EQ(loaded.Said("renamed"), Lines{"renamed 2: OTHER from d.mov stored as OTHERAAA"});
    EXPECT_EQ(loaded.summary.qwRenamed, 1u);
    EXPECT_EQ(loaded.stored, Lines{"OTHERAAA 2"});
  }
}

// A clip the host's add callback refuses is left out with a "refused"
// error at its line; the load goes on and succeeds.
TEST(HostCallbacks, ClipRefusedByTheAddCallbackIsSaid) {
  for (const List& list : ListsOf("BAD", "b.mov", "00:00:00:00", "00:00:01:15")) {
    SCOPED_TRACE(list.name);
    Space space;
    Refuser refuser{{"BAD"}, {}};
    const rbtest::LogCapture quiet;  // the library logs the refused add
    rbnSetAddCallback(space.Handle(), reinterpret_cast<intptr_t>(&refuser), &Refuser::OnAdd);
    const Loaded loaded = LoadText(list.text, Options(list.input), &space);
    EXPECT_EQ(loaded.status, RBL_OK);
    EXPECT_EQ(refuser.asked, Lines{"BAD"});
    EXPECT_EQ(loaded.clips, Clips{});
    EXPECT_EQ(loaded.Said("refused"), Lines{"refused 2: BAD from b.mov refused by the clip space"});
    for (const rbltest::Notice& notice : loaded.notices) {
      if (notice.kind == "refused") {
        EXPECT_EQ(notice.severity, RBL_SEVERITY_ERROR);
      }
    }
    EXPECT_EQ(loaded.stored, Lines{});
    EXPECT_EQ(loaded.summary.qwNotApplied, 1u);
    EXPECT_EQ(loaded.summary.qwStored, 0u);
    ASSERT_FALSE(loaded.notices.empty());
    EXPECT_EQ(loaded.notices.back().kind, "summary");
  }
}
