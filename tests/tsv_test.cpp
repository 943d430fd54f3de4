/*
 * Checks the TSV reader by turning everything it delivers into a list of items and comparing that
 * with the list expected. Most tests go through read_text, which feeds a text to the reader in
 * reads of a chosen size over a buffer of a chosen size, and read_all, which copies records out
 * and notes faults. The same text must give the same items however it is cut, so the tests repeat
 * their cases over many buffer sizes, read sizes and starting offsets. The last test reads a real
 * file and a folder.
 */
#include "tsv.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform.hpp"
#include "support/chunked_source.hpp"
#include "support/files.hpp"
#include "support/system.hpp"
#include "support/temp_dir.hpp"

namespace {

using testing_support::ChunkedSource;
// Why an item is no record: the reader's two rejections, or a read failure.
enum class Fault { field_count, invalid_utf8, read_failed };

// One item as the reader delivered it: a record's fields, or a fault.
struct Item {
  // Owned copies, since the reader's own fields are views into a buffer that later reads change.
  std::vector<std::string> fields;
  std::optional<Fault> fault;
  std::string text;  // the error text of a read failure

  // Comparing all members lets a whole list be checked with one EXPECT_EQ: a lost, added or
  // changed item each makes it fail.
  bool operator==(const Item&) const = default;
};

Item rec(std::vector<std::string> fields) { return Item{std::move(fields), std::nullopt, {}}; }
Item bad(Fault fault, std::string text = {}) { return Item{{}, fault, std::move(text)}; }

// GoogleTest finds this operator through the type's namespace and prints items with it, so a
// failed comparison shows the fields in quotes.
std::ostream& operator<<(std::ostream& os, const Item& item) {
  if (item.fault) return os << "fault " << static_cast<int>(*item.fault) << " \"" << item.text << '"';
  os << '[';
  for (const std::string& field : item.fields) os << '"' << field << "\" ";
  return os << ']';
}

// Collects items until the reader reports its end. A rejected record or a read failure becomes an
// item and the loop goes on, so the tests also show that reading resumes after a bad record and
// that a read failure is followed by the end rather than repeated.
std::vector<Item> read_all(tsv::Reader& reader) {
  std::vector<Item> items;
  tsv::Record record;
  for (;;) {
    auto next = reader.next(record);
    if (!next) {
      // The value of next is an error here, so it must not be looked at as a Found; the loop has
      // to go on before the checks below.
      items.push_back(bad(Fault::read_failed, next.error().text));
      continue;
    }
    if (*next == tsv::Found::end) break;
    if (*next == tsv::Found::field_count || *next == tsv::Found::invalid_utf8) {
      items.push_back(bad(*next == tsv::Found::field_count ? Fault::field_count : Fault::invalid_utf8));
      continue;
    }
    // Each field lies behind the one before it in the buffer.
    const auto address = [](std::string_view field) { return reinterpret_cast<std::uintptr_t>(field.data()); };
    // A field may start right at the end of the one before it or later, but not overlap it. The
    // addresses are compared as integers, and the first field has nothing before it, so i starts
    // at 1.
    for (std::size_t i = 1; i < record.fields.size(); ++i) {
      EXPECT_GE(address(record.fields[i]), address(record.fields[i - 1]) + record.fields[i - 1].size()) << i;
    }
    // Copies each view into a string before the next call to the reader can move or overwrite the
    // bytes behind it.
    items.push_back(rec({record.fields.begin(), record.fields.end()}));
  }
  // The end stays the end.
  EXPECT_EQ(reader.next(record), tsv::Found::end);
  return items;
}

// Buffer sizes and read sizes that put buffer edges everywhere: inside the
// byte-order mark, between a quote and its double, between CR and LF.
struct Chunking {
  // The size the buffer starts with, in bytes; a longer record makes it grow.
  std::size_t buffer_size;
  // The size of one read from the source, in bytes.
  std::size_t chunk;
};
// With {3, 1} the buffer is just as long as the byte-order mark and each read brings a single
// byte; {7, 3} and {64, 5} have read sizes that do not divide the buffer; {64, 64} fills one scan
// block at a time.
constexpr Chunking chunkings[] = {
    {tsv::default_buffer_size, tsv::default_buffer_size}, {3, 1}, {4, 2}, {7, 3}, {64, 5}, {64, 64}};

// With a failure given, the source reports it once the text has been delivered, in place of the
// end of the file.
std::vector<Item> read_text(std::string_view text, Chunking chunking,
                            std::optional<std::string> failure = std::nullopt) {
  tsv::Reader reader(ChunkedSource(text, chunking.chunk, std::move(failure)),
                     chunking.buffer_size);
  return read_all(reader);
}

using namespace std::literals;

struct Case {
  std::string_view what;
  std::string_view text;
  std::vector<Item> items;
};

// Each text starts a new reader, so its first record fixes the field count: in
// "a\tb\nc\nd\te\tf\ng\th" that is 2, which rejects the records with 1 and 3 fields and accepts
// the last. Some literals are split, as in "\xBF" "a", because a hex escape takes in every hex
// digit that follows, and a letter from a to f is one. The text with a null byte needs the sv
// suffix, and its expected field the s suffix, or both would end at that byte.
const std::vector<Case> cases = {
    {"empty file", "", {}},
    {"only line ends", "\n\r\n\r\r\n\n", {}},
    {"one record, no line end", "a\tb\tc", {rec({"a", "b", "c"})}},
    {"CR, LF and CRLF each end a record",
     "a\tb\rc\td\ne\tf\r\ng\th",
     {rec({"a", "b"}), rec({"c", "d"}), rec({"e", "f"}), rec({"g", "h"})}},
    {"empty lines give no record", "\n\na\n\r\n\r\rb\n\n", {rec({"a"}), rec({"b"})}},
    {"empty fields at either end", "\tb\t\n\t\t\n", {rec({"", "b", ""}), rec({"", "", ""})}},
    {"nothing is trimmed; # and backslash are ordinary",
     " a \t#b\t\\t\n",
     {rec({" a ", "#b", "\\t"})}},
    {"byte-order mark at the start is skipped", "\xEF\xBB\xBFname\tx\n", {rec({"name", "x"})}},
    {"only a byte-order mark", "\xEF\xBB\xBF", {}},
    {"byte-order mark then an empty line", "\xEF\xBB\xBF\r\na", {rec({"a"})}},
    {"byte-order mark then a quoted field", "\xEF\xBB\xBF\"q\"\"x\"\tb\n", {rec({"q\"x", "b"})}},
    {"a second mark, or one later in the file, is text",
     "\xEF\xBB\xBF\xEF\xBB\xBF" "a\n\xEF\xBB\xBF" "b\n",
     {rec({"\xEF\xBB\xBF" "a"}), rec({"\xEF\xBB\xBF" "b"})}},
    {"part of a mark is no mark", "\xEF\xBBz\n", {bad(Fault::invalid_utf8)}},
    {"quoted field holds tabs and every kind of line end",
     "\"a\tb\nc\r\nd\re\"\tx\nnext\ty\n",
     {rec({"a\tb\nc\r\nd\re", "x"}), rec({"next", "y"})}},
    {"doubled quotes inside a quoted field",
     "\"say \"\"hi\"\"\"\t\"\"\"\"\n",
     {rec({"say \"hi\"", "\""})}},
    {"empty quoted fields", "\"\"\t\"\"\r\n", {rec({"", ""})}},
    {"text after the closing quote is appended as it stands",
     "\"ab\"cd\"e\"\"\tf\n",
     {rec({"abcd\"e\"\"", "f"})}},
    {"a quote that does not start the field is ordinary",
     "a\"b\tc\"\t \"d\"\n",
     {rec({"a\"b", "c\"", " \"d\""})}},
    {"closing quote then CR ends the record", "\"a\"\r\"b\"\n", {rec({"a"}), rec({"b"})}},
    {"a quote never closed runs to the end of the file",
     "x\t\"open\nrest\tmore\n",
     {rec({"x", "open\nrest\tmore\n"})}},
    {"the first record fixes the field count",
     "a\tb\nc\nd\te\tf\ng\th",
     {rec({"a", "b"}), bad(Fault::field_count), bad(Fault::field_count), rec({"g", "h"})}},
    {"a long surplus record is rejected and the next one is read",
     "a\tb\nc\td\te\tf\tg\th\ti\nj\tk\n",
     {rec({"a", "b"}), bad(Fault::field_count), rec({"j", "k"})}},
    {"invalid UTF-8 rejects one record",
     "ok\t\xC3\xA9\n\xC3\x28\tx\nb\t\xF0\x9F\x93\xBB\n",
     {rec({"ok", "\xC3\xA9"}), bad(Fault::invalid_utf8), rec({"b", "\xF0\x9F\x93\xBB"})}},
    {"overlong form, surrogate and a code point above U+10FFFF",
     "a\n\xC0\xAF\n\xED\xA0\x80\n\xF4\x90\x80\x80\nz\n",
     {rec({"a"}), bad(Fault::invalid_utf8), bad(Fault::invalid_utf8), bad(Fault::invalid_utf8),
      rec({"z"})}},
    {"invalid UTF-8 inside a quoted field", "\"\xFF\nx\"\ny\n", {bad(Fault::invalid_utf8), rec({"y"})}},
    {"control characters other than tab, CR and LF are text",
     "a\x01" "b\x0B" "c\x0C" "d\0" "efghijklmnop\x7F\tq\x0B\n"sv,
     {rec({"a\x01" "b\x0B" "c\x0C" "d\0" "efghijklmnop\x7F"s, "q\x0B"})}},
    {"a lone lead byte just before the tab, and non-ASCII just after one",
     "abcdefg\xC3\tx\nabc\t\xC3\xA9z\n",
     {bad(Fault::invalid_utf8), rec({"abc", "\xC3\xA9z"})}},
    {"a first record with invalid UTF-8 still fixes the count",
     "\xFF\tb\tc\nd\te\nf\tg\th\n",
     {bad(Fault::invalid_utf8), bad(Fault::field_count), rec({"f", "g", "h"})}},
};

// All comparisons happen at one place in the source, so the trace is what tells which case and
// which buffer failed.
TEST(TsvReader, ReadsEveryCaseUnderEveryChunking) {
  for (const Case& c : cases) {
    for (const Chunking& chunking : chunkings) {
      SCOPED_TRACE(testing::Message() << c.what << " (buffer " << chunking.buffer_size << ", reads of "
                                      << chunking.chunk << ")");
      EXPECT_EQ(read_text(c.text, chunking), c.items);
    }
  }
}

TEST(TsvReader, RecordsOfAnyLength) {
  const std::string long_text(100'000, 'x');
  // Holds a tab, a line end and two quotes in its middle, which only a quoted field can carry.
  std::string quoted_text = std::string(50'000, 'q') + "\t\n\"\"" + std::string(50'000, 'r');
  std::string escaped = quoted_text;
  // Doubles each quote. The insertion moves the quote found to at + 1, so the search goes on at at
  // + 2; from at + 1 it would find the same quote again and not end. The two quotes in the middle
  // become four.
  for (std::size_t at = escaped.find('"'); at != std::string::npos; at = escaped.find('"', at + 2)) {
    escaped.insert(at, 1, '"');
  }
  const std::string text = long_text + "\t\"" + escaped + "\"\nshort\tline\n";
  for (const Chunking& chunking : chunkings) {
    SCOPED_TRACE(chunking.buffer_size);
    // The expected field is the text before doubling: the reader has to drop one quote of each
    // pair and keep the tab and the line end.
    EXPECT_EQ(read_text(text, chunking), (std::vector<Item>{rec({long_text, quoted_text}), rec({"short", "line"})}));
  }
}

// The reader hands out views into its buffer, so a record must lie in one
// piece there: an unfinished record moves to the buffer's front, or the
// buffer grows. Each shift of the text below puts the buffer's end at
// another place in each record: inside a doubled quote, between CR and LF,
// inside a UTF-8 sequence, right behind a tab.
TEST(TsvReader, RecordsCrossTheBufferEndAtEveryOffset) {
  // Every record has three fields, so the only rejection is the one for the lone lead byte. The
  // last record ends with the file right behind a tab, which still gives an empty third field.
  const std::string text =
      "first\t\xC3\xA9t\xC3\xA9\tthird field\r\n"
      "\"say \"\"hi\"\" twice\"\t\"tab\there\"\t\"\"\"\"\n"
      "\"ab\"cd\tplain \"quote\t\xF0\x9F\x93\xBB\r"
      "lone lead \xC3\tx\ty\n"
      "plain\t\"q\"\"x\"\tz\n"
      "last\t\t";
  const std::vector<Item> expected = {
      rec({"first", "\xC3\xA9t\xC3\xA9", "third field"}),
      rec({"say \"hi\" twice", "tab\there", "\""}),
      rec({"abcd", "plain \"quote", "\xF0\x9F\x93\xBB"}),
      bad(Fault::invalid_utf8),
      rec({"plain", "q\"x", "z"}),
      rec({"last", "", ""}),
  };
  // Sizes 3 to 24 are smaller than most of the records, so the buffer has to move or grow again
  // and again. Each size is run with four read sizes and size + 1 shifts, 1276 readings in all.
  for (std::size_t buffer_size = 3; buffer_size <= 24; ++buffer_size) {
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{5}, buffer_size}) {
      // The shifts go up to the buffer's size, at which the empty lines alone fill the first
      // buffer.
      for (std::size_t shift = 0; shift <= buffer_size; ++shift) {
        SCOPED_TRACE(testing::Message() << "buffer " << buffer_size << ", reads of " << chunk << ", shift " << shift);
        // Empty lines in front move every record without adding one.
        EXPECT_EQ(read_text(std::string(shift, '\n') + text, {buffer_size, chunk}), expected);
      }
    }
  }
}

// Fields of every length from 0 to 70 bytes, some with non-ASCII letters at
// their edges, so that tabs, line ends and non-ASCII bytes fall on every
// place of the 64-byte blocks the reader scans.
TEST(TsvReader, FieldsOfEveryLengthAroundTheScanBlocks) {
  std::string text;
  std::vector<Item> expected;
  for (std::size_t length = 0; length <= 70; ++length) {
    std::vector<std::string> fields;
    for (std::size_t column = 0; column < 3; ++column) {
      // The remainder lets each column run through all lengths from 0 to 70 once while the three
      // differ within a record: at length 70 they are 70, 6 and 13.
      std::string field((length + 7 * column) % 71, static_cast<char>('a' + column));
      // Adds two bytes in front, and the next line three behind, each at its own rhythm. At length
      // 0 both hit the first column, whose field is then these five bytes alone.
      if ((length + column) % 5 == 0) field = "\xC3\xA9" + field;
      if ((length + column) % 7 == 0) field += "\xE2\x82\xAC";
      fields.push_back(std::move(field));
    }
    // Every third record ends with CRLF, the others with LF. The fields are joined into the text
    // before the next statement moves them away.
    text += fields[0] + '\t' + fields[1] + '\t' + fields[2] + (length % 3 == 0 ? "\r\n" : "\n");
    expected.push_back(rec(std::move(fields)));
  }
  // A broken sequence in the middle of a long record, and one at its end.
  text += std::string(60, 'x') + "\xE2\x82" + std::string(10, 'y') + "\tb\tc\n";
  // 63 letters and the lead byte make a field of exactly 64 bytes, with the line end where the
  // continuation byte would have to be.
  text += "a\tb\t" + std::string(63, 'z') + "\xC3\n";
  expected.push_back(bad(Fault::invalid_utf8));
  expected.push_back(bad(Fault::invalid_utf8));
  for (const Chunking& chunking : chunkings) {
    SCOPED_TRACE(testing::Message() << "buffer " << chunking.buffer_size << ", reads of " << chunking.chunk);
    EXPECT_EQ(read_text(text, chunking), expected);
  }
}

// Once the first record has fixed the field count, a record that lies in
// the buffer is read in one go, and anything unusual sends it back to the
// general reading. Each case follows a first record of every length from 0
// to 70 bytes, so that its edges fall on every place of the 64-byte blocks.
TEST(TsvReader, LaterRecordsAtEveryPlaceOfTheScanBlocks) {
  // The text is an owned string, as several cases are put together from the runs built below.
  struct LaterCase {
    std::string_view what;
    std::string text;  // behind a first record of three fields
    std::vector<Item> items;
  };
  const std::string letters(70, 'l');
  std::string run;  // 70 two-byte letters, longer than a block
  // 140 bytes without an ASCII byte, which therefore cover at least one whole block wherever they
  // start.
  for (int i = 0; i < 70; ++i) run += "\xC3\xA9";
  // All expectations rest on the count of three set by the record in front. "a\nb\tc\nd\re\tf\r"
  // holds four records of 1, 2, 1 and 2 fields, so it gives four faults. Backspace is 8 and tab is
  // 9: if the reader took one for the other, "a\x08" "b\tc" would pass as three fields instead of
  // being rejected for having two.
  const LaterCase later_cases[] = {
      {"non-ASCII at a record's start, inside it and at its end",
       "\xC3\xA9" "a\t\xE2\x82\xAC\tb\xF0\x9F\x93\xBB\n",
       {rec({"\xC3\xA9" "a", "\xE2\x82\xAC", "b\xF0\x9F\x93\xBB"})}},
      {"a run of non-ASCII bytes longer than a block", run + "\t" + run + "x\t\n", {rec({run, run + "x", ""})}},
      {"a long run broken at its end", run + "\xC3\tb\tc\n", {bad(Fault::invalid_utf8)}},
      {"a long run broken at its start", "\xA9" + run + "\tb\tc\n", {bad(Fault::invalid_utf8)}},
      {"a lone lead byte before a tab", letters + "\xC3\tx\ty\n", {bad(Fault::invalid_utf8)}},
      {"records ending and starting with non-ASCII",
       "a\tb\t\xC3\xA9\n\xC3\xA9\tc\td\n",
       {rec({"a", "b", "\xC3\xA9"}), rec({"\xC3\xA9", "c", "d"})}},
      {"invalid UTF-8 in the next record or the one before rejects only that one",
       "a\tb\tc\n\xFF\tx\ty\nz\t\xC3\xA9\tw\n",
       {rec({"a", "b", "c"}), bad(Fault::invalid_utf8), rec({"z", "\xC3\xA9", "w"})}},
      {"a quote at the start of a middle field", "a\t\"b\tc\"\td\n", {rec({"a", "b\tc", "d"})}},
      {"a quote at the start of the last field", "a\tb\t\"c\nd\"\n", {rec({"a", "b", "c\nd"})}},
      {"a quote at the start of the record", "\"a\"\"\"\tb\tc\n", {rec({"a\"", "b", "c"})}},
      {"quotes inside fields are ordinary", "a\"\tb\"c\td\"\n", {rec({"a\"", "b\"c", "d\""})}},
      {"too few fields, ended by LF or CR",
       "a\tb\nc\td\te\nf\rg\th\ti\r",
       {bad(Fault::field_count), rec({"c", "d", "e"}), bad(Fault::field_count), rec({"g", "h", "i"})}},
      {"a line end among the first stops, and one as the last",
       "a\nb\tc\nd\re\tf\r",
       {bad(Fault::field_count), bad(Fault::field_count), bad(Fault::field_count), bad(Fault::field_count)}},
      {"too many fields", "a\tb\tc\td\ne\tf\tg\n", {bad(Fault::field_count), rec({"e", "f", "g"})}},
      {"empty lines of every kind before a record", "\r\r\n\n\n\ra\tb\tc\r\n", {rec({"a", "b", "c"})}},
      {"empty fields", "\t\t\n\t\t\r\n", {rec({"", "", ""}), rec({"", "", ""})}},
      {"a byte 8 (backspace) alone in a field, or beside text",
       "a\x08" "b\t\x08\t\x08\n",
       {rec({"a\x08" "b", "\x08", "\x08"})}},
      {"a byte 8 where a tab would make the count right", "a\x08" "b\tc\n", {bad(Fault::field_count)}},
      {"bytes 8 to 15 but tab, CR and LF are text in records read the general way",
       "a\tb\tc\nx\x0By\x0C\tz\n\"q\"\tw\x08\x0E\t\x0F\n",
       {rec({"a", "b", "c"}), bad(Fault::field_count), rec({"q", "w\x08\x0E", "\x0F"})}},
      {"control bytes are text", "\x01\t\x08\x0B\t\x0C\x0E\n", {rec({"\x01", "\x08\x0B", "\x0C\x0E"})}},
      {"the last record without a line end, ending in non-ASCII", "a\tb\t\xC3\xA9", {rec({"a", "b", "\xC3\xA9"})}},
      {"the last record without a line end, ending in a lone lead byte", "a\tb\t\xC3", {bad(Fault::invalid_utf8)}},
  };
  for (const LaterCase& c : later_cases) {
    // The first record takes length + 5 bytes, so the case behind it starts at offsets 5 to 75,
    // which include every remainder of 64. Length 0 gives an empty first field and still a count
    // of three.
    for (std::size_t length = 0; length <= 70; ++length) {
      const std::string first_field(length, 'f');
      std::vector<Item> expected = {rec({first_field, "1", "2"})};
      expected.insert(expected.end(), c.items.begin(), c.items.end());
      for (const Chunking& chunking : chunkings) {
        SCOPED_TRACE(testing::Message() << c.what << " (first record " << length << " bytes, buffer "
                                        << chunking.buffer_size << ", reads of " << chunking.chunk << ")");
        EXPECT_EQ(read_text(first_field + "\t1\t2\n" + c.text, chunking), expected);
      }
    }
  }
}

// A record many times the buffer's size: the buffer grows while the views of
// the fields before it must follow, and the UTF-8 check still sees the
// non-ASCII bytes at both ends.
TEST(TsvReader, ARecordLargerThanTheBufferGrowsIt) {
  // The first record comes to about 11,000 bytes, more than a hundred times the largest buffer
  // used here.
  const std::string middle(5'000, 'm');
  const std::string quoted = std::string(3'000, 'q') + "\"" + std::string(3'000, 'r');
  // The quote in the middle of the third field is doubled in the text and single in the expected
  // value. The last record ends in two bytes of a three-byte sequence, so it must be rejected
  // although the buffer has already grown.
  const std::string text = "\xC3\xA9\t" + middle + "\t\"" + std::string(3'000, 'q') + "\"\"" +
                           std::string(3'000, 'r') + "\"\t\xE2\x82\xAC\nnext\ta\tb\tc\n" + "\xC3\xA9\t" + middle +
                           "\tx\t\xE2\x82\n";
  // A list of its own with small buffers only, so that growing is needed in each run.
  for (const Chunking& chunking : {Chunking{3, 1}, Chunking{8, 3}, Chunking{64, 64}, Chunking{100, 7}}) {
    SCOPED_TRACE(testing::Message() << "buffer " << chunking.buffer_size << ", reads of " << chunking.chunk);
    EXPECT_EQ(read_text(text, chunking), (std::vector<Item>{rec({"\xC3\xA9", middle, quoted, "\xE2\x82\xAC"}),
                                                            rec({"next", "a", "b", "c"}), bad(Fault::invalid_utf8)}));
  }
}

TEST(TsvReader, FieldsCopiedOutAreRefilledForTheNextRecord) {
  // The second name has 24 bytes, three times the buffer, so reading it has to move or grow the
  // buffer that the first name was viewed in.
  tsv::Reader reader(ChunkedSource("first name\tx\nsecond name that is long\ty\n", 4), 8);
  tsv::Record record;
  // Holds strings rather than views, so that the first name outlasts the next call, which fills
  // the same record again.
  std::vector<std::string> names;
  while (reader.next(record) == tsv::Found::record) names.emplace_back(record.fields[0]);
  EXPECT_EQ(names, (std::vector<std::string>{"first name", "second name that is long"}));
}

// A failure is no end of the file: what has been read of an unfinished record is dropped, even
// when its fields look complete, as in "c\td". One fault follows the finished records, and
// read_all then expects the end.
TEST(TsvReader, ReadFailureIsOneItemAndEndsTheReading) {
  struct FailureCase {
    std::string_view what;
    std::string_view text;  // what arrives before the failure
    std::vector<Item> items;
  };
  const std::string failure = "Input/output error (os error 5)";
  const FailureCase failure_cases[] = {
      {"at the first read", "", {bad(Fault::read_failed, failure)}},
      {"between records", "a\tb\n", {rec({"a", "b"}), bad(Fault::read_failed, failure)}},
      {"inside a record, which is lost", "a\tb\nc\t", {rec({"a", "b"}), bad(Fault::read_failed, failure)}},
      {"inside an open quote", "\"a\n", {bad(Fault::read_failed, failure)}},
      {"inside the byte-order mark", "\xEF\xBB", {bad(Fault::read_failed, failure)}},
      {"inside a long record that moved to the buffer's front",
       "a\tb\nccccccccccccccccccccccccc\t\"dd\"\"ee",
       {rec({"a", "b"}), bad(Fault::read_failed, failure)}},
      {"after a last record without its line end, which is lost",
       "a\tb\nc\td",
       {rec({"a", "b"}), bad(Fault::read_failed, failure)}},
  };
  for (const FailureCase& c : failure_cases) {
    for (const Chunking& chunking : chunkings) {
      SCOPED_TRACE(testing::Message() << c.what << " (buffer " << chunking.buffer_size << ")");
      // A partial byte-order mark gives the read failure and not a fault for invalid UTF-8, since
      // the record was not finished.
      EXPECT_EQ(read_text(c.text, chunking, failure), c.items);
    }
  }
}

TEST(TsvReader, OverAFileAndOverAFolder) {
  // Declared first and so destroyed last, after the file and the folder opened below.
  testing_support::TempDir dir;
  testing_support::write_file(dir / "list.tsv", "\xEF\xBB\xBFone\t1\r\ntwo\t2");
  auto file = platform::InputFile::open((dir / "list.tsv").string());
  // Stops the test here on a failed open; the next line would otherwise dereference a result
  // without a value.
  ASSERT_TRUE(file.has_value());
  tsv::Reader reader = tsv::Reader::over(*file);
  EXPECT_EQ(read_all(reader), (std::vector<Item>{rec({"one", "1"}), rec({"two", "2"})}));

  // A folder opens on Linux and fails at the first read; on Windows it
  // does not open.
  auto folder = platform::InputFile::open(dir.path().string());
  // The text comes from the support for the system in use, so one expectation serves both; on
  // POSIX it is "Is a directory (os error 21)".
  const std::string folder_failure = testing_support::failure_text(testing_support::Failure::folder_read);
  if (!testing_support::folder_opens_for_reading()) {
    ASSERT_FALSE(folder.has_value());
    EXPECT_EQ(folder.error().text, folder_failure);
    // Nothing was opened, so there is no folder to read from, and the refusal at the open is all
    // there is to check.
    return;
  }
  ASSERT_TRUE(folder.has_value());
  tsv::Reader folder_reader = tsv::Reader::over(*folder);
  // The folder gives no record, only the fault with the system's text, and read_all then expects
  // the end.
  EXPECT_EQ(read_all(folder_reader), (std::vector<Item>{bad(Fault::read_failed, folder_failure)}));
}

}  // namespace
