// Every failure of the writer's file-system operations, one row each, on the
// in-memory folder: what the run shows (standard output and error as the
// driver prints them, the exit code) and the whole folder afterwards. Every
// run starts with an earlier file at the name.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform.hpp"
#include "support/fake_disk.hpp"
#include "support/fixtures.hpp"
#include "support/writer_runs.hpp"

namespace {

using namespace testing_support;
using Kind = platform::SystemError::Kind;

const std::string name(testing_support::user_file);
const std::string earlier(testing_support::earlier_user_file);
const std::string planted = "another run's file";
// The run's own names; {tag} stands for what makes them the run's own.
const std::string temp = name + ".tuvolo-new-{tag}";
const std::string aside = name + ".tuvolo-old-{tag}";

const std::string progress(testing_support::writer_progress);
const std::string eio_text(disk_text::io);

std::string cannot_convert(std::string_view message) { return "cannot convert : " + std::string(message) + "\n"; }

// name.first ... name.last, each holding bytes.
Listing numbered(int first, int last, const std::string& bytes) {
  Listing files;
  for (int number = first; number <= last; ++number) files[name + "." + std::to_string(number)] = bytes;
  return files;
}

Listing with(Listing files, const Listing& more) {
  files.insert(more.begin(), more.end());
  return files;
}

std::function<void(FakeDisk&)> fails(DiskOp op, int call, Kind kind, std::string_view text, std::size_t kept = 0) {
  return [=](FakeDisk& disk) { disk.fail(op, call, disk_error(kind, text), kept); };
}

// A file system that cannot rename without replacing.
void without_rename(FakeDisk& disk) {
  disk.fail(DiskOp::rename_no_replace, 0, disk_error(Kind::unsupported, disk_text::invalid));
}

// The same on a file system that cannot rename without replacing.
std::function<void(FakeDisk&)> fails_without_rename(DiskOp op, int call, Kind kind, std::string_view text) {
  return [=](FakeDisk& disk) {
    without_rename(disk);
    disk.fail(op, call, disk_error(kind, text));
  };
}

// Another program moves the earlier file away just before the call-th op.
std::function<void(FakeDisk&)> moved_away_before(DiskOp op, bool no_rename) {
  return [=](FakeDisk& disk) {
    if (no_rename) without_rename(disk);
    disk.before(op, 1, [&disk](const std::string&) { disk.drop(name); });
  };
}

// The tag of the run's own names, from the first file the run created
// (tried to create); checked to begin with the process number.
std::string tag_of(const FakeDisk& disk) {
  const std::string prefix = name + ".tuvolo-new-";
  for (const DiskRecord& record : disk.records()) {
    if (record.op == DiskOp::create_new && record.name.starts_with(prefix)) {
      std::string tag = record.name.substr(prefix.size());
      EXPECT_TRUE(tag.starts_with(std::to_string(platform::process_id()))) << record.name;
      return tag;
    }
  }
  return "";
}

Listing with_tag(const Listing& files, const std::string& tag) {
  Listing named;
  for (const auto& [entry, bytes] : files) {
    std::string real = entry;
    if (const auto at = real.find("{tag}"); at != std::string::npos) real.replace(at, 5, tag);
    named[real] = bytes;
  }
  return named;
}

struct Row {
  std::string_view failure;
  std::function<void(FakeDisk&)> set_up;
  int exit_code;
  std::string err;
  Listing files;
};

TEST(WriterDiskFailures, EachFailureItsMessagesExitCodeAndFiles) {
  const std::string text = text_of(sample_stations(3));
  const std::string exists(disk_text::exists);
  const Listing written = {{name, text}, {name + ".1", earlier}};
  const Listing untouched = {{name, earlier}};
  const Row rows[] = {
      {"open_folder: permission denied", fails(DiskOp::open_folder, 1, Kind::failed, disk_text::denied), 4,
       cannot_convert("file create err : Permission denied (os error 13)"), untouched},
      {"create_new of the temporary file: permission denied, so the file is written at the name",
       fails(DiskOp::create_new, 1, Kind::failed, disk_text::denied), 0, "", written},
      // The text goes to the name in one write: here it stops 10 bytes
      // into the second station.
      {"create_new of the temporary file: permission denied, then write #1: disk full part-way",
       [cut = text.find(",\n  {") + 10](FakeDisk& disk) {
         disk.fail(DiskOp::create_new, 1, disk_error(Kind::failed, disk_text::denied));
         disk.fail(DiskOp::write, 1, disk_error(Kind::failed, disk_text::no_space), cut);
       },
       4, cannot_convert("file write err : No space left on device (os error 28)"),
       {{name, text.substr(0, text.find(",\n  {") + 10)}, {name + ".1", earlier}}},
      {"create_new at the name: a folder there",
       [](FakeDisk& disk) {
         disk.drop(name);
         disk.plant_folder(name);
       },
       4, cannot_convert("file create err : Is a directory (os error 21)"), {{name, "<folder>"}}},
      {"write #2: disk full after 10 bytes", fails(DiskOp::write, 2, Kind::failed, disk_text::no_space, 10), 4,
       cannot_convert("file write err : No space left on device (os error 28)"), untouched},
      {"write #1: zero bytes taken", fails(DiskOp::write, 1, Kind::failed, platform::short_write_text), 4,
       cannot_convert("file write err : failed to write whole buffer"), untouched},
      {"file_flush: I/O error", fails(DiskOp::file_flush, 1, Kind::failed, disk_text::io), 4,
       cannot_convert("file write err : " + eio_text), untouched},
      {"close: I/O error", fails(DiskOp::close, 1, Kind::failed, disk_text::io), 4,
       cannot_convert("file write err : " + eio_text), untouched},
      // The backup's move may not be on the disk: the earlier file goes back.
      {"folder_flush #1, after the backup move: I/O error", fails(DiskOp::folder_flush, 1, Kind::failed, disk_text::io),
       4, cannot_convert("file write err : " + eio_text), untouched},
      {"create_new of the temporary file: permission denied, then folder_flush #1, after the backup move: I/O error",
       [](FakeDisk& disk) {
         disk.fail(DiskOp::create_new, 1, disk_error(Kind::failed, disk_text::denied));
         disk.fail(DiskOp::folder_flush, 1, disk_error(Kind::failed, disk_text::io));
       },
       4, cannot_convert("file write err : " + eio_text), untouched},
      {"folder_flush #2, after the final move: I/O error", fails(DiskOp::folder_flush, 2, Kind::failed, disk_text::io),
       4, cannot_convert("file write err : " + eio_text), written},
      {"folder_flush: unsupported, every call", fails(DiskOp::folder_flush, 0, Kind::unsupported, disk_text::invalid),
       0, "", written},
      {"rename_no_replace #1: I/O error", fails(DiskOp::rename_no_replace, 1, Kind::failed, disk_text::io), 0,
       "rename fail(1) : " + eio_text + "\n", {{name, text}, {name + ".2", earlier}}},
      {"rename_no_replace #1: taken", fails(DiskOp::rename_no_replace, 1, Kind::taken, disk_text::exists), 0, "",
       {{name, text}, {name + ".2", earlier}}},
      {"rename_no_replace #1: the earlier file moved away just before", moved_away_before(DiskOp::rename_no_replace, false),
       0, "", {{name, text}}},
      {"rename_no_replace: unsupported, every call", without_rename, 0, "", written},
      {"without rename, link #1 (to backup 1): I/O error", fails_without_rename(DiskOp::link, 1, Kind::failed, disk_text::io),
       0, "rename fail(1) : " + eio_text + "\n", {{name, text}, {name + ".2", earlier}}},
      {"without rename, link #1 (to backup 1): taken", fails_without_rename(DiskOp::link, 1, Kind::taken, disk_text::exists),
       0, "", {{name, text}, {name + ".2", earlier}}},
      // Without the flush the link may not be on the disk: the private name
      // stays, and the earlier file gets its own name back as well.
      {"without rename, folder_flush #1 (between the link and the removal): I/O error",
       fails_without_rename(DiskOp::folder_flush, 1, Kind::failed, disk_text::io), 4,
       cannot_convert("file write err : " + eio_text), {{name, earlier}, {name + ".1", earlier}, {aside, earlier}}},
      // The backup is made: the new file is placed, the private name stays.
      {"without rename, remove #1 (of the private name): I/O error",
       fails_without_rename(DiskOp::remove, 1, Kind::failed, disk_text::io), 4,
       cannot_convert("file write err : " + eio_text), with(written, {{aside, earlier}})},
      {"without rename, link #2 (the temporary file to the name): I/O error",
       fails_without_rename(DiskOp::link, 2, Kind::failed, disk_text::io), 4,
       cannot_convert("file create err : " + eio_text), {{name + ".1", earlier}}},
      {"without rename, remove #2 (of the temporary name): I/O error",
       fails_without_rename(DiskOp::remove, 2, Kind::failed, disk_text::io), 4,
       cannot_convert("file write err : " + eio_text), with(written, {{temp, text}})},
      {"without rename, rename_private #1: the earlier file moved away just before",
       moved_away_before(DiskOp::rename_private, true), 0, "", {{name, text}}},
      {"create_new: another run's file planted at the name before every call",
       [](FakeDisk& disk) {
         disk.before(DiskOp::create_new, 0, [&disk](const std::string& at) { disk.plant_file(at, planted); });
       },
       4, cannot_convert("file create err : " + exists),
       with(with({{name, planted}, {name + ".1", earlier}, {temp, planted}}, numbered(2, 99, planted)), [] {
         Listing temps;
         for (int attempt = 1; attempt < 10; ++attempt) temps[temp + "-" + std::to_string(attempt)] = planted;
         return temps;
       }())},
      {"rename_no_replace of the temporary file: another run's file planted at the name before every call",
       [](FakeDisk& disk) {
         disk.before(DiskOp::rename_no_replace, 0, [&disk](const std::string& from) {
           if (from != name) disk.plant_file(name, planted);
         });
       },
       4, cannot_convert("file create err : " + exists),
       with({{name, planted}, {name + ".1", earlier}}, numbered(2, 99, planted))},
      // Twenty runs that finish at the same moment take turns at the name.
      {"rename_no_replace of the temporary file: another run's file planted at the name before each of the first 20",
       [](FakeDisk& disk) {
         auto arrivals = std::make_shared<int>(0);
         disk.before(DiskOp::rename_no_replace, 0, [&disk, arrivals](const std::string& from) {
           if (from != name && ++*arrivals <= 20) disk.plant_file(name, planted + " " + std::to_string(*arrivals));
         });
       },
       0, "", [] {
         Listing files = {{name, text_of(sample_stations(3))}, {name + ".1", earlier}};
         for (int arrival = 1; arrival <= 20; ++arrival) {
           files[name + "." + std::to_string(arrival + 1)] = planted + " " + std::to_string(arrival);
         }
         return files;
       }()},
      {"backup names 1 to 99 all taken",
       [](FakeDisk& disk) {
         for (const auto& [backup, bytes] : numbered(1, 99, "backup")) disk.plant_file(backup, bytes);
       },
       4, "rename failure....\n" + cannot_convert("cannot rename file"),
       with(untouched, numbered(1, 99, "backup"))},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.failure);
    FakeDisk disk;
    disk.plant_file(name, earlier);
    row.set_up(disk);
    const DriverOutcome outcome = drive_on(disk, sample_stations(3), name);
    EXPECT_EQ(outcome, (DriverOutcome{row.exit_code, progress + (row.exit_code == 0 ? "done.\n" : ""), row.err}));
    EXPECT_EQ(disk.listing(), with_tag(row.files, tag_of(disk)));
  }
}

}  // namespace
