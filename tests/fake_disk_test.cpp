// The in-memory folder against the system's: the same operations on the same
// entries give the same kinds of refusal and leave the same entries; and
// the faults, hooks and record that the writer's tests rely on.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "disk.hpp"
#include "support/fake_disk.hpp"
#include "support/files.hpp"
#include "support/system.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace testing_support;
using platform::SystemError;
using platform::EntryKind;
namespace fs = std::filesystem;

// Input for one call in the comparison: to stays empty for operations that take a single name, so
// their rows can leave it out.
struct Step {
  DiskOp op;
  std::string from;
  std::string to = "";
};

// The outcome of a step without the system's wording, which differs between
// systems: "ok", or the kind of refusal; the kind of entry for kind_of. The
// texts of the refusals go to texts, for a failing test's output.
std::string outcome(platform::DiskFolder& folder, const Step& step, std::string& texts) {
  // Turns a result into the word that the expected table holds, and adds the wording to texts on
  // the side, so that a difference in wording alone never fails a comparison.
  const auto said = [&texts](const platform::DiskResult<void>& result) -> std::string {
    if (result) return "ok";
    texts += result.error().text + "; ";
    switch (result.error().kind) {
      case SystemError::Kind::failed: return "failed";
      case SystemError::Kind::taken: return "taken";
      case SystemError::Kind::missing: return "missing";
      case SystemError::Kind::unsupported: return "unsupported";
    }
    // The switch has no default, so this is reached only by a value that is none of the kinds
    // named above.
    return "?";
  };
  switch (step.op) {
    case DiskOp::kind_of: {
      // Indexed by the numeric value of the entry kind, so the order of these words has to follow
      // the order of the enumerators.
      constexpr const char* kinds[] = {"missing", "regular_file", "folder", "other"};
      return kinds[static_cast<int>(folder.kind_of(step.from))];
    }
    case DiskOp::create_new: {
      // A refused creation gives one word, a successful one gives two joined: "okok" when both the
      // write and the close succeed.
      auto file = folder.create_new(step.from);
      if (!file) return said(std::unexpected(file.error()));
      // Kept in a variable of its own because the operands of + may be evaluated in either order,
      // and the write has to come before the close.
      const std::string written = said((*file)->write_all("new"));
      return written + said((*file)->close());
    }
    case DiskOp::rename_no_replace: return said(folder.rename_no_replace(step.from, step.to));
    case DiskOp::rename_private: return said(folder.rename_private(step.from, step.to));
    case DiskOp::link: return said(folder.link(step.from, step.to));
    case DiskOp::remove: return said(folder.remove(step.from));
    // Matches no entry of the expected table, so a row with an operation not handled here fails
    // its comparison.
    default: return "not a step";
  }
}

// A file a, a file b, a folder d.
const std::vector<Step> steps = {
    {DiskOp::kind_of, "a"},
    {DiskOp::kind_of, "d"},
    {DiskOp::kind_of, "n"},
    {DiskOp::create_new, "a"},
    {DiskOp::create_new, "d"},
    {DiskOp::create_new, "n"},
    {DiskOp::rename_no_replace, "a", "b"},
    {DiskOp::rename_no_replace, "a", "d"},
    {DiskOp::rename_no_replace, "gone", "x"},
    {DiskOp::rename_no_replace, "a", "c"},
    {DiskOp::rename_private, "c", "b"},
    {DiskOp::rename_private, "b", "d"},
    {DiskOp::rename_private, "gone", "x"},
    {DiskOp::link, "b", "n"},
    {DiskOp::link, "b", "d"},
    {DiskOp::link, "gone", "x"},
    {DiskOp::link, "b", "e"},
    {DiskOp::remove, "gone"},
    {DiskOp::remove, "d"},
    {DiskOp::remove, "b"},
};

// Matched to steps by index, so a row added to one needs its entry at the same place in the other.
// Each outcome also depends on the steps before it: linking b to n is "taken" only because an
// earlier step created n.
const std::vector<std::string> outcomes = {
    "regular_file", "folder", "missing", "taken",   "failed", "okok",   "taken",   "failed", "missing", "ok",
    "ok",           "failed", "missing", "taken",   "failed", "missing", "ok",     "missing", "failed", "ok",
};

// The fake's listing has file bytes and "<folder>"; the system's folder is
// read the same way.
Listing listing_of_folder(const fs::path& folder) {
  // Entries are stored by name, so the unspecified order of the directory iterator does not
  // matter.
  Listing listing;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = utf8_text(entry.path().filename());
    listing[name] = entry.is_directory() ? "<folder>" : read_file(entry.path());
  }
  return listing;
}

// The text "A" reaches e by way of four steps: a is renamed to c, c replaces b and its "B", b is
// linked to e, and b is removed. The file n comes from the one creation that succeeds.
const Listing after_steps = {{"d", "<folder>"}, {"e", "A"}, {"n", "new"}};

TEST(FakeDisk, RefusesAndMovesAsTheSystemDoes) {
  SKIP_WITHOUT(linux_file_calls);
  FakeDisk fake;
  fake.plant_file("a", "A");
  fake.plant_file("b", "B");
  fake.plant_folder("d");
  auto fake_folder = std::move(*fake.open_folder(""));

  TempDir dir;
  write_file(dir / "a", "A");
  write_file(dir / "b", "B");
  fs::create_directory(dir / "d");
  auto system_folder = platform::system_disk().open_folder(utf8_text(dir.path()));
  ASSERT_TRUE(system_folder) << system_folder.error().text;

  // Both folders start with the same three entries and take each step in turn, so a wrong move in
  // one of them can also show up as failures in later steps.
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const Step& step = steps[i];
    SCOPED_TRACE(std::string(op_name(step.op)) + " " + step.from + " " + step.to);
    std::string fake_texts;
    std::string system_texts;
    EXPECT_EQ(outcome(*fake_folder, step, fake_texts), outcomes[i]) << fake_texts;
    EXPECT_EQ(outcome(**system_folder, step, system_texts), outcomes[i]) << system_texts;
  }
  // Outcomes alone would not show an operation that reports success but leaves the wrong name or
  // content behind.
  EXPECT_EQ(fake.listing(), after_steps);
  EXPECT_EQ(listing_of_folder(dir.path()), after_steps);
}

TEST(FakeDisk, FailsAndHooksTheCallsAskedForAndRecordsEveryOperation) {
  FakeDisk disk;
  disk.plant_file("a", "A");
  // The second write is to fail after 3 bytes: of "second" only "sec" reaches the file, which then
  // holds "firstsec".
  disk.fail(DiskOp::write, 2, disk_error(SystemError::Kind::failed, disk_text::no_space), 3);
  disk.fail(DiskOp::rename_no_replace, 0, disk_error(SystemError::Kind::unsupported, disk_text::invalid));
  // Runs before the second link, with that call's source name: linking a plants a.planted, even
  // though the link itself is then refused.
  disk.before(DiskOp::link, 2, [&disk](const std::string& from) { disk.plant_file(from + ".planted", "P"); });
  auto folder = std::move(*disk.open_folder("dir"));
  auto file = std::move(*folder->create_new("n"));
  EXPECT_TRUE(file->write_all("first"));
  const auto second = file->write_all("second");
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().text, disk_text::no_space);
  EXPECT_TRUE(file->flush());
  file.reset();  // closed by its destructor
  EXPECT_EQ(folder->rename_no_replace("n", "m").error().kind, SystemError::Kind::unsupported);
  // Gives the same file a second name, so its content is still there under m once n is removed.
  EXPECT_TRUE(folder->link("n", "m"));
  EXPECT_EQ(folder->link("a", "m").error().kind, SystemError::Kind::taken);
  EXPECT_TRUE(folder->remove("n"));
  EXPECT_TRUE(folder->flush());
  disk.mark_done();

  // The number in brackets belongs to the file and not to its name, so n keeps file 2 from
  // creation to removal. A failed write is recorded with the bytes that got through, 3 and not 6,
  // and the planting done by the hook comes before the link that set it off.
  EXPECT_EQ(record_text(disk.records()),
            "0 plant a [file 1] 1 bytes\n"
            "1 open_folder dir\n"
            "1 create_new n [file 2]\n"
            "1 write n [file 2] 5 bytes\n"
            "1 write n [file 2] 3 bytes: No space left on device (os error 28)\n"
            "1 file_flush n [file 2]\n"
            "1 close n [file 2]\n"
            "1 rename_no_replace n -> m: Invalid argument (os error 22)\n"
            "1 link n -> m [file 2]\n"
            "0 plant a.planted [file 3] 1 bytes\n"
            "1 link a -> m: File exists (os error 17)\n"
            "1 remove n [file 2]\n"
            "1 folder_flush \n"
            "1 done \n");
  EXPECT_EQ(disk.listing(), (Listing{{"a", "A"}, {"a.planted", "P"}, {"m", "firstsec"}}));
}

}  // namespace
