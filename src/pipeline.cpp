#include "pipeline.hpp"

#include <array>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "allocation.hpp"
#include "ordered_work.hpp"
#include "platform.hpp"
#include "radiosure.hpp"
#include "screamer_write.hpp"
#include "user_station.hpp"

namespace pipeline {

using converter::ids_per_random_block;
using converter::uuid_text_length;

namespace {

// Where the characters of the identifier's UUID begin in its text.
constexpr std::size_t uuid_offset = converter::id_placeholder.size() - uuid_text_length;

std::unexpected<StageFailure> failed(StageFailure failure) { return std::unexpected(std::move(failure)); }

StageFailure out_of_memory_in(Stage stage) { return {.stage = stage, .error = allocation::out_of_memory().error()}; }

// Consecutive lines of the list and everything the pass makes of them.
struct Batch {
  radiosure::LineBatch lines;
  std::vector<std::string_view> tags;
  std::vector<screamer::UserStation> stations;
  screamer::StationText text;
  bool converted = false;  // false: the conversion had stopped, nothing was made
  std::optional<StageFailure> failure;  // memory ran out in the conversion, or in the making of the text
};

// The file's writes on a thread of their own, so that the system's copying
// of the text runs beside the collecting of the next batches: the text is
// gathered into a few buffers that take turns, each handed over once it is
// large. Without that thread (on one core, or when none can be started)
// every write goes to the file at once.
class WriteBehind {
 public:
  explicit WriteBehind(screamer::UserFile& file) : file_(file) {}
  WriteBehind(const WriteBehind&) = delete;
  WriteBehind& operator=(const WriteBehind&) = delete;
  ~WriteBehind() { stop(); }

  void start() {
    try {
      thread_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
      // Written at once, then.
    } catch (const std::bad_alloc&) {
    }
  }

  void write(std::string_view text) {
    if (!thread_.joinable()) return file_.write(text);
    // A text as large as a buffer (a huge line's) is not copied: once the
    // thread has written everything before it, it goes to the file here.
    if (text.size() >= handover_bytes) {
      if (current_ && !current_->text().empty()) hand_over();
      wait_until_idle();
      return file_.write(text);
    }
    if (!current_) current_ = take_free();
    current_->put(text);
    if (current_->text().size() >= handover_bytes) hand_over();
  }

  // Every write on the file, and the thread ended.
  void end() {
    if (current_ && !current_->text().empty()) hand_over();
    stop();
    if (thread_out_of_memory_) file_.fail(allocation::out_of_memory().error());
  }

 private:
  static constexpr std::size_t buffer_count = 4;
  static constexpr std::size_t handover_bytes = std::size_t{1} << 20;
  using Buffer = screamer::ChunkText;

  // A buffer to fill: a new one while there are fewer than buffer_count,
  // else the next that the thread has written.
  std::unique_ptr<Buffer> take_free() {
    std::unique_lock lock(mutex_);
    if (free_count_ == 0 && made_ < buffer_count) {
      lock.unlock();
      auto buffer = std::make_unique<Buffer>();
      ++made_;
      return buffer;
    }
    changed_.wait(lock, [this] { return free_count_ > 0; });
    return std::move(free_[--free_count_]);
  }

  // The thread waits for the next buffer and holds none.
  void wait_until_idle() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return full_count_ == 0 && !busy_; });
  }

  void hand_over() {
    const std::lock_guard lock(mutex_);
    full_[(full_first_ + full_count_++) % buffer_count] = std::move(current_);
    changed_.notify_all();
  }

  void run() {
    for (;;) {
      std::unique_ptr<Buffer> buffer;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return full_count_ > 0 || ending_; });
        if (full_count_ == 0) return;
        buffer = std::move(full_[full_first_]);
        full_first_ = (full_first_ + 1) % buffer_count;
        --full_count_;
        busy_ = true;
      }
      if (!thread_out_of_memory_ && !allocation::completes([&] { file_.write(buffer->text()); })) {
        thread_out_of_memory_ = true;
      }
      buffer->clear();
      const std::lock_guard lock(mutex_);
      free_[free_count_++] = std::move(buffer);
      busy_ = false;
      changed_.notify_all();
    }
  }

  void stop() {
    if (!thread_.joinable()) return;
    {
      const std::lock_guard lock(mutex_);
      ending_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }

  screamer::UserFile& file_;
  std::unique_ptr<Buffer> current_;
  std::size_t made_ = 0;

  std::mutex mutex_;  // guards what follows, but for thread_out_of_memory_ (the thread's own until it ends)
  std::condition_variable changed_;
  std::array<std::unique_ptr<Buffer>, buffer_count> full_;  // handed over, in file order from full_first_
  std::size_t full_first_ = 0;
  std::size_t full_count_ = 0;
  std::array<std::unique_ptr<Buffer>, buffer_count> free_;
  std::size_t free_count_ = 0;
  bool ending_ = false;
  bool busy_ = false;  // the thread is writing a buffer
  bool thread_out_of_memory_ = false;
  std::thread thread_;
};

// The part of the pass on worker threads: the checks of read_rsdata, then
// the conversion and the text. Running out of memory in the checks ends
// the pass; in the conversion or the text it is that stage's failure, and
// the lines are still checked, so that every complaint and the summary are
// printed as before such a failure.
class BatchWork {
 public:
  BatchWork(const config::Config& config, const screamer::StationNameSet& names, const std::atomic<bool>& stopped)
      : config_(config), names_(names), stopped_(stopped) {}

  void operator()(Batch& batch) const {
    radiosure::read_rsdata(batch.lines, config_, names_);
    batch.converted = false;
    batch.failure.reset();
    if (stopped_.load(std::memory_order_relaxed)) return;
    if (!allocation::completes(
            [&] { converter::convert_stations(batch.lines.stations, batch.tags, batch.stations); })) {
      batch.failure = out_of_memory_in(Stage::conversion);
      return;
    }
    batch.converted = true;
    if (!allocation::completes([&] { screamer::write_user_stations(batch.stations, batch.text); })) {
      batch.failure = out_of_memory_in(Stage::writer);
    }
  }

 private:
  const config::Config& config_;
  const screamer::StationNameSet& names_;
  const std::atomic<bool>& stopped_;
};

// The part of the pass on the calling thread, in file order: the
// complaints and counts, then the identifiers, drawn in list order into
// each batch's text, and the text into the file. The failure that ends the
// pass is kept here, where the threads' results meet: of the failures
// found, the one of the earliest stage (the stages print one after
// another), and of that stage the first. After a failure nothing more is
// written; after one before the writer nothing more is converted either,
// while after the writer's the identifiers are still drawn, so that a
// failing random source still ends the pass as it would have.
class BatchCollector {
 public:
  BatchCollector(WriteBehind& file, const converter::RandomSource& random_source, std::atomic<bool>& stopped)
      : file_(file), ids_(random_source), stopped_(stopped) {}

  void operator()(Batch& batch) {
    counts_.take(batch.lines);
    if (batch.lines.read_failure) {
      keep({.stage = Stage::radiosure, .error = failure::system_fault("file read/", *batch.lines.read_failure)});
    }
    if (batch.failure) keep(std::move(*batch.failure));
    if (converting_stopped() || !batch.converted) return;
    station_count_ += batch.stations.size();
    if (!allocation::completes([&] { add(batch); })) keep(out_of_memory_in(Stage::writer));
  }

  // The document closed, if it is still being written.
  void end() {
    if (opened_ && !failure_ && !allocation::completes([&] { file_.write("\n]"); })) {
      keep(out_of_memory_in(Stage::writer));
    }
  }

  const radiosure::ListCounts& counts() const { return counts_; }
  const std::optional<StageFailure>& failure() const { return failure_; }
  std::size_t station_count() const { return station_count_; }

 private:
  void keep(StageFailure failure) {
    if (!failure_ || failure.stage < failure_->stage) failure_ = std::move(failure);
    if (converting_stopped()) stopped_.store(true, std::memory_order_relaxed);
  }

  bool converting_stopped() const { return failure_ && failure_->stage != Stage::writer; }

  // The batch's identifiers, and its text unless the file has failed.
  void add(Batch& batch) {
    if (failure_ || batch.failure) {
      std::array<char, uuid_text_length> unused;
      for (std::size_t i = 0; i < batch.stations.size(); ++i) {
        if (!draw(unused.data())) return;
      }
      return;
    }
    char* const base = batch.text.text.data();
    for (const std::size_t at : batch.text.id_at) {
      if (!draw(base + at + uuid_offset)) return;
    }
    std::string_view text = batch.text.text.text();
    if (text.empty()) return;
    if (!opened_) {
      // The document's first station has no comma ahead of it.
      file_.write("[");
      opened_ = true;
      text.remove_prefix(1);
    }
    file_.write(text);
  }

  bool draw(char* slot) {
    auto drawn = ids_.draw(slot);
    if (!drawn) keep({.stage = Stage::conversion, .error = std::move(drawn.error())});
    return drawn.has_value();
  }

  WriteBehind& file_;
  converter::IdDrawer ids_;
  std::atomic<bool>& stopped_;
  radiosure::ListCounts counts_;
  std::optional<StageFailure> failure_;
  std::size_t station_count_ = 0;
  bool opened_ = false;
};

}  // namespace

// The pass, then the stages' endings in the order in which a run of one
// stage after another prints them.
std::expected<Passed, StageFailure> convert_list(const config::Config& config, const screamer::StationNameSet& names,
                                               const converter::RandomSource& random_source, platform::Disk& disk,
                                               Plan plan) {
  auto source = allocation::guard([&] { return radiosure::ListSource::open(config); });
  if (!source) return failed({.stage = Stage::radiosure, .error = std::move(source.error())});
  std::optional<screamer::UserFile> file;
  std::optional<WriteBehind> write_behind;
  std::optional<BatchCollector> collector;
  std::atomic<bool> stopped = false;
  if (!allocation::completes([&] {
        file.emplace(screamer::UserFile::start(config.user_file_path, disk));
        write_behind.emplace(*file);
        collector.emplace(*write_behind, random_source, stopped);
      })) {
    return failed(out_of_memory_in(Stage::radiosure));
  }

  if (plan.workers > 0) write_behind->start();
  const ordered_work::Outcome outcome = ordered_work::run<Batch>(
      plan.workers, [&](Batch& batch) { return source->fill(batch.lines, plan.lines_per_batch); },
      BatchWork(config, names, stopped), *collector);
  // Counts of a part of the list would mislead: no summary then.
  if (outcome == ordered_work::Outcome::out_of_memory) return failed(out_of_memory_in(Stage::radiosure));
  // From here on the whole list has been read: every ending tells how many
  // of its lines were not UTF-8.
  const std::uint64_t not_utf8_lines = source->not_utf8_lines();
  const auto ending = [&](StageFailure failure) {
    failure.not_utf8_lines = not_utf8_lines;
    return failed(std::move(failure));
  };
  const std::optional<StageFailure>& failure = collector->failure();
  if (!allocation::completes([&] { collector->counts().print_summary(); })) {
    return ending(out_of_memory_in(Stage::radiosure));
  }
  // A list that could not be read to its end is not converted half-way.
  if (failure && failure->stage == Stage::radiosure) return ending(*failure);
  if (!allocation::completes([&] { converter::print_start(); })) return ending(out_of_memory_in(Stage::conversion));
  if (failure && failure->stage == Stage::conversion) return ending(*failure);

  collector->end();
  write_behind->end();
  if (failure) file->fail(failure->error);
  const std::size_t station_count = collector->station_count();
  auto written = allocation::guard([&] { return file->finish(station_count); });
  if (!written) {
    return ending({.stage = Stage::writer, .error = std::move(written.error()), .nothing_kept = station_count == 0});
  }
  return Passed{.not_utf8_lines = not_utf8_lines};
}

std::expected<Passed, StageFailure> convert_list(const config::Config& config, const screamer::StationNameSet& names) {
  const converter::RandomSource random_source(platform::random_bytes);
  const Plan plan{.workers = ordered_work::workers_for(platform::usable_cores()), .lines_per_batch = radiosure::lines_per_batch};
  return convert_list(config, names, random_source, platform::system_disk(), plan);
}

}  // namespace pipeline
