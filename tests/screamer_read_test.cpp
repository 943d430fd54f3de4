// The default station list reader: every fault message with its position,
// both forms of every record, the titles it keeps, and read failures. How a
// failed read ends the run is in exit_codes_test.cpp.
#include <gtest/gtest.h>

#include <functional>
#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json.hpp"
#include "screamer_read.hpp"
#include "support/chunked_source.hpp"
#include "support/files.hpp"
#include "support/fixtures.hpp"
#include "support/system.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace screamer;

using testing_support::ChunkedSource;
using testing_support::data_path;
using testing_support::Failure;
using testing_support::failure_text;
using testing_support::TempDir;
using testing_support::write_file;

// Turns a result into one comparable string. A document that was accepted gives "(no fault)",
// which matches no expected message, so it shows up as an ordinary mismatch.
std::string error_of(const failure::Result<StationNameSet>& result) {
  return result ? std::string("(no fault)") : result.error().text;
}

// The document read from a real file and from memory in pieces of 1 and 3
// bytes, so that every byte once lands at a buffer boundary.
std::vector<failure::Result<StationNameSet>> read_every_way(std::string_view document) {
  // Three results come back, the file first and then the two piece sizes, and callers check them
  // against the same expectation: what is read must not depend on how the bytes arrive.
  std::vector<failure::Result<StationNameSet>> results;
  // The folder lives until the function returns, which is after the file has been read; the
  // results have to stand without it.
  TempDir dir;
  write_file(dir / "stations.json", document);
  results.push_back(read_station_names((dir / "stations.json").string()));
  for (const std::size_t chunk : {std::size_t{1}, std::size_t{3}}) {
    // Passed by reference below, since the source keeps its place in the document from call to
    // call.
    ChunkedSource source(document, chunk);
    results.push_back(read_station_names(std::ref(source)));
  }
  return results;
}

// One broken document and the single message it must give. The reader stops at the first fault, so
// a document with a fault early on need not be complete after it.
struct FaultCase {
  std::string_view name;
  // Holds raw bytes, invalid UTF-8 among them. It is made from a literal and so ends at the first
  // zero byte; a document that contains one needs an explicit length, as the UTF-16 cases further
  // down have.
  std::string_view document;
  // The full text, with the line from 1 and the column in bytes. For a value of the wrong type the
  // column depends on its kind: for a number the byte that ends it, so {"version":5, gives 13, the
  // comma; for a word its last letter, 15 for true; for a string its closing quote, 5 for "str";
  // for an array or object its opening bracket, 12. At the end of the input it is the last byte
  // read, and a line feed leaves column 0 on the new line.
  std::string_view error;
};

// A case about a single station puts that station on line 2, after a line
// feed, so that its columns count from the station's opening byte.
const FaultCase fault_cases[] = {
    {"empty file",
     "",
     "EOF while parsing a value at line 1 column 0"},
    {"only blanks",
     " \r\n\t",
     "EOF while parsing a value at line 2 column 1"},
    {"byte-order mark",
     "\xef\xbb\xbf{}",
     "expected value at line 1 column 1"},
    {"empty object",
     "{}",
     "missing field `version` at line 1 column 2"},
    {"duplicate key followed by its colon",
     "{\"version\":\"1\",\"version\":\"2\"}",
     "duplicate field `version` at line 1 column 25"},
    {"duplicate key followed by blanks",
     "{\"version\":\"1\",\"version\" \n :\"2\"}",
     "duplicate field `version` at line 2 column 2"},
    {"duplicate key at the end of the input",
     "{\"version\":\"1\",\"version\"",
     "duplicate field `version` at line 1 column 24"},
    {"stations missing",
     "{\"version\":\"1\",\"lastUpdate\":\"2\",\"lastFullUpdate\":\"3\"}",
     "missing field `stations` at line 1 column 53"},
    {"first absent key in table order",
     "{\"lastFullUpdate\":\"3\",\"stations\":[],\"lastUpdate\":\"2\"}",
     "missing field `version` at line 1 column 53"},
    {"content after the document",
     "{\"version\":\"1\",\"lastUpdate\":\"2\",\"lastFullUpdate\":\"3\",\"stations\":[]}\nx\n",
     "trailing characters at line 2 column 1"},
    {"second value after the document",
     "{\"version\":\"1\",\"lastUpdate\":\"2\",\"lastFullUpdate\":\"3\",\"stations\":[]} {}",
     "trailing characters at line 1 column 69"},
    {"document is a string",
     "\"str\"",
     "invalid type: string \"str\", expected struct DefaultStations at line 1 column 5"},
    {"document is an empty array",
     "[]",
     "invalid length 0, expected struct DefaultStations with 4 elements at line 1 column 2"},
    {"document array of 3",
     "[\"1\",\"2\",\"3\"]",
     "invalid length 3, expected struct DefaultStations with 4 elements at line 1 column 13"},
    {"array form with comma before bracket",
     "[\"1\",\"2\",\"3\",[],]",
     "trailing comma at line 1 column 17"},
    {"array form with an extra value",
     "[\"1\",\"2\",\"3\",[],5]",
     "trailing characters at line 1 column 17"},
    {"array form with a comma at the end",
     "[\"1\",\"2\",\"3\",[] ,\n",
     "trailing characters at line 2 column 0"},
    {"array form with a byte after its last value",
     "[\"1\",\"2\",\"3\",[] x",
     "trailing characters at line 1 column 17"},
    {"array form ends after its last value",
     "[\"1\",\"2\",\"3\",[]",
     "EOF while parsing a list at line 1 column 15"},
    {"array form without comma",
     "[\"1\" \"2\"]",
     "expected `,` or `]` at line 1 column 6"},
    {"array form comma then bracket early",
     "[\"1\",]",
     "trailing comma at line 1 column 6"},
    {"array form ends after a comma",
     "[\"1\",",
     "EOF while parsing a value at line 1 column 5"},
    {"array form ends after a value",
     "[\"1\"",
     "EOF while parsing a list at line 1 column 4"},
    {"array form begins with a comma",
     "[,\"1\"]",
     "expected value at line 1 column 2"},
    {"object ends after brace",
     "{",
     "EOF while parsing an object at line 1 column 1"},
    {"object ends after a key",
     "{\"version\"",
     "EOF while parsing an object at line 1 column 10"},
    {"object ends after a colon",
     "{\"version\":",
     "EOF while parsing a value at line 1 column 11"},
    {"object ends after a value",
     "{\"version\":\"1\"",
     "EOF while parsing an object at line 1 column 14"},
    {"object ends after a comma",
     "{\"version\":\"1\",",
     "EOF while parsing a value at line 1 column 15"},
    {"comma before the closing brace",
     "{\"version\":\"1\",}",
     "trailing comma at line 1 column 16"},
    {"comma before a bracket",
     "{\"version\":\"1\",]",
     "key must be a string at line 1 column 16"},
    {"key without colon",
     "{\"version\" \"1\"}",
     "expected `:` at line 1 column 12"},
    {"member without comma",
     "{\"version\":\"1\" \"lastUpdate\":\"2\"}",
     "expected `,` or `}` at line 1 column 16"},
    {"object closed by a bracket",
     "{\"version\":\"1\"]",
     "expected `,` or `}` at line 1 column 15"},
    {"number as key",
     "{1:\"1\"}",
     "key must be a string at line 1 column 2"},
    {"object begins with a comma",
     "{,}",
     "key must be a string at line 1 column 2"},
    {"object begins with a comma before a whole key",
     "{,\"version\":\"1\",\"lastUpdate\":\"2\"}",
     "key must be a string at line 1 column 2"},
    // A comma after a whole block of blanks (sixteen with SSE2, eight
    // without), then junk that stops where a key would be if the comma's
    // block were taken as the next one.
    {"comma after sixteen blanks, then junk",
     "{\"version\":\"1\"                ,xxxxxxxxxxxxxxx\"lastUpdate\":\"2\"}",
     "key must be a string at line 1 column 32"},
    {"comma after eight blanks, then junk",
     "{\"version\":\"1\"        ,xxxxxxxxxxxxxxxxxxxxxxx\"lastUpdate\":\"2\"}",
     "key must be a string at line 1 column 24"},
    {"value missing",
     "{\"version\":}",
     "expected value at line 1 column 12"},
    {"input ends in a key",
     "{\"ver",
     "EOF while parsing a string at line 1 column 5"},
    {"input ends in a string",
     "{\"version\":\"1",
     "EOF while parsing a string at line 1 column 13"},
    {"carriage returns count as bytes of their line",
     "{\r\n\"version\":5\r\n}",
     "invalid type: integer `5`, expected a string at line 2 column 12"},
    {"each byte of a character counts",
     "{\"version\":\"\xc3\xa9\", 1}",
     "key must be a string at line 1 column 18"},
    {"unknown escape",
     "{\"version\":\"a\\qb\"}",
     "invalid escape at line 1 column 15"},
    {"bad hex digit",
     "{\"version\":\"\\u12G4\"}",
     "invalid escape at line 1 column 17"},
    {"input ends in a hex escape",
     "{\"version\":\"\\u12",
     "EOF while parsing a string at line 1 column 16"},
    {"input ends after a backslash",
     "{\"version\":\"\\",
     "EOF while parsing a string at line 1 column 13"},
    {"raw tab in a string",
     "{\"version\":\"a\tb\"}",
     "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 14"},
    {"raw line feed in a string",
     "{\"version\":\"a\nb\"}",
     "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
    {"low surrogate alone",
     "{\"version\":\"\\udc00\"}",
     "lone leading surrogate in hex escape at line 1 column 18"},
    {"high surrogate then no low one",
     "{\"version\":\"\\ud800\\u0041\"}",
     "lone leading surrogate in hex escape at line 1 column 24"},
    {"two high surrogates",
     "{\"version\":\"\\ud800\\ud800\"}",
     "lone leading surrogate in hex escape at line 1 column 24"},
    {"high surrogate at the end of the string",
     "{\"version\":\"\\ud800\"}",
     "unexpected end of hex escape at line 1 column 19"},
    {"high surrogate then another escape",
     "{\"version\":\"\\ud800\\n\"}",
     "unexpected end of hex escape at line 1 column 20"},
    {"input ends after a high surrogate",
     "{\"version\":\"\\ud800",
     "EOF while parsing a string at line 1 column 18"},
    {"input ends in the low surrogate",
     "{\"version\":\"\\ud800\\u12",
     "EOF while parsing a string at line 1 column 22"},
    {"leading zero",
     "{\"version\":01}",
     "invalid number at line 1 column 13"},
    {"minus without digits",
     "{\"version\":-}",
     "invalid number at line 1 column 13"},
    {"point without digits",
     "{\"version\":1.}",
     "invalid number at line 1 column 14"},
    {"exponent without digits",
     "{\"version\":1e+}",
     "invalid number at line 1 column 15"},
    {"number beyond the double range",
     "{\"version\":1e400}",
     "number out of range at line 1 column 17"},
    {"negative number beyond the double range",
     "{\"version\":-1e400,",
     "number out of range at line 1 column 18"},
    {"input ends after a minus",
     "{\"version\":-",
     "EOF while parsing a value at line 1 column 12"},
    {"misspelt null",
     "{\"version\":nul}",
     "expected ident at line 1 column 15"},
    {"input ends in true",
     "{\"version\":tru",
     "EOF while parsing a value at line 1 column 14"},
    {"byte that begins no value",
     "{\"version\":x}",
     "expected value at line 1 column 12"},
    {"integer for a string",
     "{\"version\":5,",
     "invalid type: integer `5`, expected a string at line 1 column 13"},
    {"negative integer",
     "{\"version\":-12}",
     "invalid type: integer `-12`, expected a string at line 1 column 15"},
    {"largest integer",
     "{\"version\":18446744073709551615}",
     "invalid type: integer `18446744073709551615`, expected a string at line 1 column 32"},
    {"beyond the integers",
     "{\"version\":18446744073709551616}",
     "invalid type: floating point `18446744073709552000`, expected a string at line 1 column 32"},
    {"smallest integer",
     "{\"version\":-9223372036854775808}",
     "invalid type: integer `-9223372036854775808`, expected a string at line 1 column 32"},
    {"below the integers",
     "{\"version\":-9223372036854775809}",
     "invalid type: floating point `-9223372036854776000`, expected a string at line 1 column 32"},
    {"minus zero",
     "{\"version\":-0}",
     "invalid type: floating point `-0`, expected a string at line 1 column 14"},
    {"fraction and exponent",
     "{\"version\":2.5e-3}",
     "invalid type: floating point `0.0025`, expected a string at line 1 column 18"},
    {"exponent only",
     "{\"version\":1E2}",
     "invalid type: floating point `100`, expected a string at line 1 column 15"},
    {"true for a string",
     "{\"version\":true}",
     "invalid type: boolean `true`, expected a string at line 1 column 15"},
    {"false for a string",
     "{\"version\":false}",
     "invalid type: boolean `false`, expected a string at line 1 column 16"},
    {"null for a string",
     "{\"version\":null}",
     "invalid type: null, expected a string at line 1 column 15"},
    {"array for a string",
     "{\"version\":[\"1\"]}",
     "invalid type: sequence, expected a string at line 1 column 12"},
    {"object for a string",
     "{\"version\":{}}",
     "invalid type: map, expected a string at line 1 column 12"},
    {"object for stations",
     "{\"version\":\"1\",\"lastUpdate\":\"2\",\"lastFullUpdate\":\"3\",\"stations\":{}}",
     "invalid type: map, expected a sequence at line 1 column 65"},
    {"string for stations",
     "{\"version\":\"1\",\"lastUpdate\":\"2\",\"lastFullUpdate\":\"3\",\"stations\":\"all\"}",
     "invalid type: string \"all\", expected a sequence at line 1 column 69"},
    {"number for a station",
     "{\"version\":\"1\",\"lastUpdate\":\"2\",\"lastFullUpdate\":\"3\",\"stations\":[1]}",
     "invalid type: integer `1`, expected struct Station at line 1 column 67"},
    {"null for a station",
     "{\"version\":\"1\",\"lastUpdate\":\"2\",\"lastFullUpdate\":\"3\",\"stations\":[null]}",
     "invalid type: null, expected struct Station at line 1 column 69"},
    {"stations begins with a comma",
     "{\"version\":\"1\",\"lastUpdate\":\"2\",\"lastFullUpdate\":\"3\",\"stations\":[,]}",
     "expected value at line 1 column 66"},
    {"number for the document",
     "1.5",
     "invalid type: floating point `1.5`, expected struct DefaultStations at line 1 column 3"},
    {"word for the document",
     "true ",
     "invalid type: boolean `true`, expected struct DefaultStations at line 1 column 4"},
    {"string shown with its control characters",
     "{\"version\":\"1\",\"lastUpdate\":\"2\",\"lastFullUpdate\":\"3\",\"stations\":\"q\\\"b\\\\s\\t\\r\\n\\u0000\\u001b\\u007f\\u0085\\u00a0\\u00e9/\\/\"}",
     "invalid type: string \"q\\\"b\\\\s\\t\\r\\n\\0\\u{1b}\\u{7f}\\u{85}\xc2\xa0\xc3\xa9//\", expected a sequence at line 1 column 118"},
    {"string where an array is expected is decoded first",
     "{\"version\":\"1\",\"lastUpdate\":\"2\",\"lastFullUpdate\":\"3\",\"stations\":\"\\udc00\"}",
     "lone leading surrogate in hex escape at line 1 column 71"},
    {"stations without comma",
     "{\"version\":\"1\",\"lastUpdate\":\"2\",\"lastFullUpdate\":\"3\",\"stations\":[\n{\"href\":\"h\",\"id\":\"i\",\"title\":\"T\",\"links\":{\"application\":\"a\",\"page\":\"p\",\"website\":\"w\"},\"tags\":[\"x\"],\"endpoints\":[{\"href\":\"e\"}]} {\"href\":\"h\",\"id\":\"i\",\"title\":\"T\",\"links\":{\"application\":\"a\",\"page\":\"p\",\"website\":\"w\"},\"tags\":[\"x\"],\"endpoints\":[{\"href\":\"e\"}]}]}",
     "expected `,` or `]` at line 2 column 128"},
    {"comma before the closing bracket of stations",
     "{\"version\":\"1\",\"lastUpdate\":\"2\",\"lastFullUpdate\":\"3\",\"stations\":[\n{\"href\":\"h\",\"id\":\"i\",\"title\":\"T\",\"links\":{\"application\":\"a\",\"page\":\"p\",\"website\":\"w\"},\"tags\":[\"x\"],\"endpoints\":[{\"href\":\"e\"}]},]}",
     "trailing comma at line 2 column 128"},
    {"input ends in stations",
     "{\"version\":\"1\",\"lastUpdate\":\"2\",\"lastFullUpdate\":\"3\",\"stations\":[\n{\"href\":\"h\",\"id\":\"i\",\"title\":\"T\",\"links\":{\"application\":\"a\",\"page\":\"p\",\"website\":\"w\"},\"tags\":[\"x\"],\"endpoints\":[{\"href\":\"e\"}]}",
     "EOF while parsing a list at line 2 column 126"},
    {"input ends after a comma in stations",
     "{\"version\":\"1\",\"lastUpdate\":\"2\",\"lastFullUpdate\":\"3\",\"stations\":[\n{\"href\":\"h\",\"id\":\"i\",\"title\":\"T\",\"links\":{\"application\":\"a\",\"page\":\"p\",\"website\":\"w\"},\"tags\":[\"x\"],\"endpoints\":[{\"href\":\"e\"}]},",
     "EOF while parsing a value at line 2 column 127"},
    {"stations closed by a brace",
     "{\"version\":\"1\",\"lastUpdate\":\"2\",\"lastFullUpdate\":\"3\",\"stations\":[\n{\"href\":\"h\",\"id\":\"i\",\"title\":\"T\",\"links\":{\"application\":\"a\",\"page\":\"p\",\"website\":\"w\"},\"tags\":[\"x\"],\"endpoints\":[{\"href\":\"e\"}]}}",
     "expected `,` or `]` at line 2 column 127"},
    {"title is a number before a comma",
     "{\"version\":\"1\",\"lastUpdate\":\"2\",\"lastFullUpdate\":\"3\",\"stations\":[\n{\"href\":\"h\",\"id\":\"i\",\"title\":5,\"links\":{\"application\":\"a\",\"page\":\"p\",\"website\":\"w\"},\"tags\":[\"x\"],\"endpoints\":[{\"href\":\"e\"}]}]}",
     "invalid type: integer `5`, expected a string at line 2 column 31"},
    {"title is null",
     "{\"version\":\"1\",\"lastUpdate\":\"2\",\"lastFullUpdate\":\"3\",\"stations\":[\n{\"href\":\"h\",\"id\":\"i\",\"title\":null,\"links\":{\"application\":\"a\",\"page\":\"p\",\"website\":\"w\"},\"tags\":[\"x\"],\"endpoints\":[{\"href\":\"e\"}]}]}",
     "invalid type: null, expected a string at line 2 column 33"},
    {"links is a string",
     "{\"version\":\"1\",\"lastUpdate\":\"2\",\"lastFullUpdate\":\"3\",\"stations\":[\n{\"href\":\"h\",\"id\":\"i\",\"title\":\"T\",\"links\":\"lnk\",\"tags\":[\"x\"],\"endpoints\":[{\"href\":\"e\"}]}]}",
     "invalid type: string \"lnk\", expected struct StationLink at line 2 column 46"},
    {"station as an array of 5",
     "{\"version\":\"1\",\"lastUpdate\":\"2\",\"lastFullUpdate\":\"3\",\"stations\":[\n[\"h\",\"i\",\"t\",{\"application\":\"a\",\"page\":\"p\",\"website\":\"w\"},[]]]}",
     "invalid length 5, expected struct Station with 6 elements at line 2 column 61"},
    {"endpoint as an empty array",
     "{\"version\":\"1\",\"lastUpdate\":\"2\",\"lastFullUpdate\":\"3\",\"stations\":[\n{\"href\":\"h\",\"id\":\"i\",\"title\":\"T\",\"links\":{\"application\":\"a\",\"page\":\"p\",\"website\":\"w\"},\"tags\":[\"x\"],\"endpoints\":[[]]}]}",
     "invalid length 0, expected struct StationEndlink with 1 element at line 2 column 114"},
    {"link as a short array",
     "{\"version\":\"1\",\"lastUpdate\":\"2\",\"lastFullUpdate\":\"3\",\"stations\":[\n{\"href\":\"h\",\"id\":\"i\",\"title\":\"T\",\"links\":[\"a\",\"p\"],\"tags\":[\"x\"],\"endpoints\":[{\"href\":\"e\"}]}]}",
     "invalid length 2, expected struct StationLink with 3 elements at line 2 column 50"},
    {"link as a long array",
     "{\"version\":\"1\",\"lastUpdate\":\"2\",\"lastFullUpdate\":\"3\",\"stations\":[\n{\"href\":\"h\",\"id\":\"i\",\"title\":\"T\",\"links\":[\"a\",\"p\",\"w\",\"x\"],\"tags\":[\"x\"],\"endpoints\":[{\"href\":\"e\"}]}]}",
     "trailing characters at line 2 column 55"},
    {"title with a capital T",
     "{\"version\":\"1\",\"lastUpdate\":\"2\",\"lastFullUpdate\":\"3\",\"stations\":[\n{\"href\":\"h\",\"id\":\"i\",\"Title\":\"T\",\"links\":{\"application\":\"a\",\"page\":\"p\",\"website\":\"w\"},\"tags\":[\"x\"],\"endpoints\":[{\"href\":\"e\"}]}]}",
     "missing field `title` at line 2 column 126"},
    {"station without endpoints",
     "{\"version\":\"1\",\"lastUpdate\":\"2\",\"lastFullUpdate\":\"3\",\"stations\":[\n{\"href\":\"h\",\"id\":\"i\",\"title\":\"T\",\"links\":{\"application\":\"a\",\"page\":\"p\",\"website\":\"w\"},\"tags\":[\"x\"]}]}",
     "missing field `endpoints` at line 2 column 99"},
    {"empty link",
     "{\"version\":\"1\",\"lastUpdate\":\"2\",\"lastFullUpdate\":\"3\",\"stations\":[\n{\"href\":\"h\",\"id\":\"i\",\"title\":\"T\",\"links\":{},\"tags\":[\"x\"],\"endpoints\":[{\"href\":\"e\"}]}]}",
     "missing field `application` at line 2 column 43"},
    {"empty endpoint",
     "{\"version\":\"1\",\"lastUpdate\":\"2\",\"lastFullUpdate\":\"3\",\"stations\":[\n{\"href\":\"h\",\"id\":\"i\",\"title\":\"T\",\"links\":{\"application\":\"a\",\"page\":\"p\",\"website\":\"w\"},\"tags\":[\"x\"],\"endpoints\":[{}]}]}",
     "missing field `href` at line 2 column 114"},
    {"title twice",
     "{\"version\":\"1\",\"lastUpdate\":\"2\",\"lastFullUpdate\":\"3\",\"stations\":[\n{\"href\":\"h\",\"id\":\"i\",\"title\":\"T\",\"title\":\"U\",\"links\":{\"application\":\"a\",\"page\":\"p\",\"website\":\"w\"},\"tags\":[\"x\"],\"endpoints\":[{\"href\":\"e\"}]}]}",
     "duplicate field `title` at line 2 column 41"},
    {"href of an endpoint twice",
     "{\"version\":\"1\",\"lastUpdate\":\"2\",\"lastFullUpdate\":\"3\",\"stations\":[\n{\"href\":\"h\",\"id\":\"i\",\"title\":\"T\",\"links\":{\"application\":\"a\",\"page\":\"p\",\"website\":\"w\"},\"tags\":[\"x\"],\"endpoints\":[{\"href\":\"e\", \"href\" :1}]}]}",
     "duplicate field `href` at line 2 column 133"},
    {"tags hold a number",
     "{\"version\":\"1\",\"lastUpdate\":\"2\",\"lastFullUpdate\":\"3\",\"stations\":[\n{\"href\":\"h\",\"id\":\"i\",\"title\":\"T\",\"links\":{\"application\":\"a\",\"page\":\"p\",\"website\":\"w\"},\"tags\":[\"x\",2],\"endpoints\":[{\"href\":\"e\"}]}]}",
     "invalid type: integer `2`, expected a string at line 2 column 100"},
    {"tags is an object",
     "{\"version\":\"1\",\"lastUpdate\":\"2\",\"lastFullUpdate\":\"3\",\"stations\":[\n{\"href\":\"h\",\"id\":\"i\",\"title\":\"T\",\"links\":{\"application\":\"a\",\"page\":\"p\",\"website\":\"w\"},\"tags\":{},\"endpoints\":[{\"href\":\"e\"}]}]}",
     "invalid type: map, expected a sequence at line 2 column 94"},
    {"endpoints hold a string",
     "{\"version\":\"1\",\"lastUpdate\":\"2\",\"lastFullUpdate\":\"3\",\"stations\":[\n{\"href\":\"h\",\"id\":\"i\",\"title\":\"T\",\"links\":{\"application\":\"a\",\"page\":\"p\",\"website\":\"w\"},\"tags\":[\"x\"],\"endpoints\":[\"e\"]}]}",
     "invalid type: string \"e\", expected struct StationEndlink at line 2 column 115"},
    {"endpoints is null",
     "{\"version\":\"1\",\"lastUpdate\":\"2\",\"lastFullUpdate\":\"3\",\"stations\":[\n{\"href\":\"h\",\"id\":\"i\",\"title\":\"T\",\"links\":{\"application\":\"a\",\"page\":\"p\",\"website\":\"w\"},\"tags\":[\"x\"],\"endpoints\":null}]}",
     "invalid type: null, expected a sequence at line 2 column 115"},
    {"endpoints as a record with a trailing comma",
     "{\"version\":\"1\",\"lastUpdate\":\"2\",\"lastFullUpdate\":\"3\",\"stations\":[\n{\"href\":\"h\",\"id\":\"i\",\"title\":\"T\",\"links\":{\"application\":\"a\",\"page\":\"p\",\"website\":\"w\"},\"tags\":[\"x\"],\"endpoints\":[[\"e\",]]}]}",
     "trailing comma at line 2 column 118"},
    {"endpoints without a comma",
     "{\"version\":\"1\",\"lastUpdate\":\"2\",\"lastFullUpdate\":\"3\",\"stations\":[\n{\"href\":\"h\",\"id\":\"i\",\"title\":\"T\",\"links\":{\"application\":\"a\",\"page\":\"p\",\"website\":\"w\"},\"tags\":[\"x\"],\"endpoints\":[{\"href\":\"e\"} {\"href\":\"f\"}]}]}",
     "expected `,` or `]` at line 2 column 126"},
    {"invalid UTF-8 in a title",
     "{\"version\":\"1\",\"lastUpdate\":\"2\",\"lastFullUpdate\":\"3\",\"stations\":[\n{\"href\":\"h\",\"id\":\"i\",\"title\":\"T\xff\",\"links\":{\"application\":\"a\",\"page\":\"p\",\"website\":\"w\"},\"tags\":[\"x\"],\"endpoints\":[{\"href\":\"e\"}]}]}",
     "invalid unicode code point at line 2 column 33"},
    {"invalid UTF-8 in a key",
     "{\"version\":\"1\",\"lastUpdate\":\"2\",\"lastFullUpdate\":\"3\",\"stations\":[\n{\"href\":\"h\",\"id\":\"i\",\"tit\xffle\":\"T\",\"links\":{\"application\":\"a\",\"page\":\"p\",\"website\":\"w\"},\"tags\":[\"x\"],\"endpoints\":[{\"href\":\"e\"}]}]}",
     "invalid unicode code point at line 2 column 29"},
    {"truncated UTF-8 at the end of a string",
     "{\"version\":\"1\",\"lastUpdate\":\"2\",\"lastFullUpdate\":\"3\",\"stations\":[\n{\"href\":\"\xe2\x82\",\"id\":\"i\",\"title\":\"T\",\"links\":{\"application\":\"a\",\"page\":\"p\",\"website\":\"w\"},\"tags\":[\"x\"],\"endpoints\":[{\"href\":\"e\"}]}]}",
     "invalid unicode code point at line 2 column 12"},
    {"overlong UTF-8",
     "{\"version\":\"1\",\"lastUpdate\":\"2\",\"lastFullUpdate\":\"3\",\"stations\":[\n{\"href\":\"h\",\"id\":\"\xc0\xaf\",\"title\":\"T\",\"links\":{\"application\":\"a\",\"page\":\"p\",\"website\":\"w\"},\"tags\":[\"x\"],\"endpoints\":[{\"href\":\"e\"}]}]}",
     "invalid unicode code point at line 2 column 21"},
    {"UTF-8 of a surrogate",
     "{\"version\":\"1\",\"lastUpdate\":\"2\",\"lastFullUpdate\":\"3\",\"stations\":[\n{\"href\":\"h\",\"id\":\"i\",\"title\":\"\xed\xa0\x80\",\"links\":{\"application\":\"a\",\"page\":\"p\",\"website\":\"w\"},\"tags\":[\"x\"],\"endpoints\":[{\"href\":\"e\"}]}]}",
     "invalid unicode code point at line 2 column 34"},
    {"control character after invalid UTF-8",
     "{\"version\":\"1\",\"lastUpdate\":\"2\",\"lastFullUpdate\":\"3\",\"stations\":[\n{\"href\":\"h\",\"id\":\"i\",\"title\":\"\xff\x01\",\"links\":{\"application\":\"a\",\"page\":\"p\",\"website\":\"w\"},\"tags\":[\"x\"],\"endpoints\":[{\"href\":\"e\"}]}]}",
     "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 32"},
    {"skipped array with a comma before the bracket",
     "{\"zz\":[1,]",
     "trailing comma at line 1 column 10"},
    {"skipped object with a comma before the brace",
     "{\"zz\":{\"a\":1,}",
     "trailing comma at line 1 column 14"},
    {"skipped array with a comma before a brace",
     "{\"zz\":[1,}",
     "expected value at line 1 column 10"},
    {"skipped object with a comma before a bracket",
     "{\"zz\":{\"a\":1,]",
     "key must be a string at line 1 column 14"},
    {"skipped array closed by a brace",
     "{\"zz\":[1}",
     "expected `,` or `]` at line 1 column 9"},
    {"skipped object closed by a bracket",
     "{\"zz\":{\"a\":1]",
     "expected `,` or `}` at line 1 column 13"},
    {"skipped empty array closed by a brace",
     "{\"zz\":[}",
     "expected value at line 1 column 8"},
    {"skipped empty object closed by a bracket",
     "{\"zz\":{]",
     "key must be a string at line 1 column 8"},
    {"skipped object key without colon",
     "{\"zz\":{\"a\" 1}",
     "expected `:` at line 1 column 12"},
    {"skipped object with a number key",
     "{\"zz\":{1:1}",
     "key must be a string at line 1 column 8"},
    {"input ends in a skipped array",
     "{\"zz\":[1",
     "EOF while parsing a list at line 1 column 8"},
    {"input ends after a skipped bracket",
     "{\"zz\":[",
     "EOF while parsing a list at line 1 column 7"},
    {"input ends after a comma in a skipped array",
     "{\"zz\":[1,",
     "EOF while parsing a value at line 1 column 9"},
    {"input ends in a skipped object",
     "{\"zz\":{\"a\":1",
     "EOF while parsing an object at line 1 column 12"},
    {"input ends after a skipped brace",
     "{\"zz\":{",
     "EOF while parsing an object at line 1 column 7"},
    {"input ends after a skipped key",
     "{\"zz\":{\"a\"",
     "EOF while parsing an object at line 1 column 10"},
    {"input ends after a comma in a skipped object",
     "{\"zz\":{\"a\":1,",
     "EOF while parsing a value at line 1 column 13"},
    {"input ends in a skipped minus",
     "{\"zz\":-",
     "EOF while parsing a value at line 1 column 7"},
    {"input ends after a skipped point",
     "{\"zz\":1.",
     "EOF while parsing a value at line 1 column 8"},
    {"input ends after a skipped exponent sign",
     "{\"zz\":1e+",
     "EOF while parsing a value at line 1 column 9"},
    {"input ends in a skipped word",
     "{\"zz\":fals",
     "EOF while parsing a value at line 1 column 10"},
    {"input ends in a skipped string",
     "{\"zz\":\"abc",
     "EOF while parsing a string at line 1 column 10"},
    {"skipped misspelt true",
     "{\"zz\":trUe",
     "expected ident at line 1 column 9"},
    {"skipped word broken by a line feed",
     "{\"zz\":tr\nue",
     "expected ident at line 2 column 0"},
    {"skipped leading zero",
     "{\"zz\":[00]",
     "invalid number at line 1 column 9"},
    {"skipped minus without digits",
     "{\"zz\":-x",
     "invalid number at line 1 column 8"},
    {"skipped point without digits",
     "{\"zz\":1.e5",
     "invalid number at line 1 column 9"},
    {"skipped bad escape",
     "{\"zz\":\"\\x\"",
     "invalid escape at line 1 column 9"},
    {"skipped bad hex digit",
     "{\"zz\":\"\\u00g0\"",
     "invalid escape at line 1 column 12"},
    {"skipped raw control byte",
     "{\"zz\":\"a\x1f" "b\"",
     "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 9"},
    {"skipped byte that begins no value",
     "{\"zz\":[*]",
     "expected value at line 1 column 8"},
    {"skipped number followed by a letter",
     "{\"zz\":[1x]",
     "expected `,` or `]` at line 1 column 9"},
    {"skipped value missing after colon",
     "{\"zz\":}",
     "expected value at line 1 column 7"},
};

// Runs the table through the file and both piece sizes. In pieces of one byte, keys, escapes,
// numbers and runs of blanks are split between fills, so a position worked out from the place in
// the buffer must also carry what earlier fills held.
TEST(ReadStationNames, ReportsEachFaultWithItsPosition) {
  for (const FaultCase& c : fault_cases) {
    for (const auto& result : read_every_way(c.document)) {
      EXPECT_EQ(error_of(result), c.error) << c.name;
    }
  }
}

// A list refused for bytes that are not UTF-8, or for a byte order mark at
// its start (UTF-8's or UTF-16's), says so in its code, for the note on a
// console of its own; every other fault, blanks before a mark's bytes and
// an escape cut short included, does not. The texts stay.
TEST(ReadStationNames, TellsAListThatIsNotUtf8) {
  const std::string valid =
      "{\"version\":\"1\",\"lastUpdate\":\"2\",\"lastFullUpdate\":\"3\",\"stations\":[\n{\"href\":\"h\",\"id\":\"i\","
      "\"title\":\"T\",\"links\":{\"application\":\"a\",\"page\":\"p\",\"website\":\"w\"},\"tags\":[\"x\"],"
      "\"endpoints\":[{\"href\":\"e\"}]}]}";
  // Owns its document, unlike FaultCase, because some are joined at run time and two hold zero
  // bytes.
  struct Case {
    std::string name;
    std::string document;
    failure::Code code;
    std::string_view error;
  };
  std::string cp932_title = valid;
  // The quotes are part of the search, so it finds the title's value and not a letter inside a
  // word. The closing quote moves to column 35: the opening one is at 30 and four bytes follow.
  // Invalid UTF-8 is reported at that closing quote, not at the bad byte.
  cp932_title.replace(cp932_title.find("\"T\""), 3, "\"\x93\xfa\x96\x7b\"");
  // The UTF-16 cases give their length, 4, because a zero byte would end the literal early. The
  // blank before a mark moves the fault to column 2 and makes it an ordinary failure, since a mark
  // counts at the very start alone. The escape cut short is a fault in the escape, not in the
  // bytes of the document, so it keeps the ordinary code too.
  const Case cases[] = {
      {"CP932 in a title", cp932_title, failure::Code::not_utf8, "invalid unicode code point at line 2 column 35"},
      {"UTF-8 byte order mark", "\xef\xbb\xbf" + valid, failure::Code::not_utf8, "expected value at line 1 column 1"},
      {"UTF-16 LE byte order mark", std::string("\xff\xfe{\0", 4), failure::Code::not_utf8,
       "expected value at line 1 column 1"},
      {"UTF-16 BE byte order mark", std::string("\xfe\xff\0{", 4), failure::Code::not_utf8,
       "expected value at line 1 column 1"},
      {"a mark's bytes after a blank", " \xef\xbb\xbf" + valid, failure::Code::failed,
       "expected value at line 1 column 2"},
      {"an escape cut short", "[\"\\ud800\"]", failure::Code::failed,
       "unexpected end of hex escape at line 1 column 9"},
      {"a trailing comma", "{\"zz\":[1,]", failure::Code::failed, "trailing comma at line 1 column 10"},
  };
  for (const Case& c : cases) {
    for (const auto& result : read_every_way(c.document)) {
      // The checks below ask for the error, so a document accepted by mistake has to end the test
      // here.
      ASSERT_FALSE(result) << c.name;
      EXPECT_EQ(result.error().text, c.error) << c.name;
      EXPECT_EQ(result.error().code, c.code) << c.name;
    }
  }
}

// The document behind blanks that fill a buffer but for its last d bytes,
// the last blank a line feed: each byte of the document lands once at the
// end of a buffer, where the reader's block-at-a-time paths give way to
// the general ones, and it begins after a long run of blanks and lines.
std::string behind_a_buffer_of_blanks(std::string_view document, std::size_t d) {
  // Ten bytes long, so that in blocks of eight or sixteen the tabs and line ends come at changing
  // places from block to block.
  const std::string_view pattern = "  \t \r\n    ";
  std::string text;
  // The + 1 leaves room for the line feed below, which brings the blanks to buffer_size - d bytes;
  // with d = 1 the first buffer ends with the document's first byte. d has to be smaller than
  // buffer_size, because the difference is unsigned and would wrap round.
  while (text.size() + 1 < json::Reader::buffer_size - d) {
    text += pattern[text.size() % pattern.size()];
  }
  // Starts the document at column 1, so the columns in the tables stay right and just the line
  // number has to be corrected.
  text += '\n';
  return text + std::string(document);
}

// The fault of a document read as its shifted copy, whose lines come after
// those of the blanks in front.
std::string shifted_error(std::string_view error, std::size_t lines_before) {
  const std::string_view lead = " at line ";
  const std::size_t at = error.find(lead);
  if (at == std::string_view::npos) return std::string(error);
  const std::size_t digits = at + lead.size();
  const std::size_t end = error.find(' ', digits);
  const std::uint64_t line = std::stoull(std::string(error.substr(digits, end - digits)));
  return std::string(error.substr(0, digits)) + std::to_string(line + lines_before) +
         std::string(error.substr(end));
}

// Gives the number of lines that end within the text, which is how far it pushes a following text
// down.
std::size_t line_feeds(std::string_view text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST(ReadStationNames, ReportsEachFaultWhereverTheBufferEnds) {
  for (const FaultCase& c : fault_cases) {
    // Up to the document's length, d is the number of its bytes in the first buffer, so each of
    // them is once the last one there. Beyond that the whole document fits and ends up to 17 bytes
    // before the end of the buffer, one more than the largest block of blanks, sixteen.
    for (std::size_t d = 1; d <= c.document.size() + 17; ++d) {
      const std::string text = behind_a_buffer_of_blanks(c.document, d);
      // Pieces as large as the buffer let each fill take all it can, so the first one ends where d
      // puts it.
      ChunkedSource source(text, json::Reader::buffer_size);
      const std::size_t lines_before = line_feeds(text) - line_feeds(c.document);
      // Stops at the first mismatch, as a mistake at the buffer's end would otherwise repeat for
      // many values of d.
      ASSERT_EQ(error_of(read_station_names(std::ref(source))), shifted_error(c.error, lines_before))
          << c.name << ", " << d << " bytes in the first buffer";
    }
  }
}

// A valid document and the titles it must leave in the set. The rest of the document has to be
// well formed but leaves nothing behind.
struct TitlesCase {
  std::string_view name;
  std::string_view document;
  // Each title once, even if the document repeats it, because the number of entries is compared
  // with the size of the set.
  std::vector<std::string> titles;
};

// A known key may come once, but an unknown one may repeat, as zz does in the first case. The
// title with escapes has its length given, 22, because it ends in a zero byte; its surrogate pair
// becomes one character of four bytes. Skipped values are checked less strictly than kept ones:
// 1e400 passes, and so do bytes that are not UTF-8. Some literals are split after a hex escape
// because a following letter such as c or d would be taken as another hex digit.
const TitlesCase titles_cases[] = {
    {"object forms in free key order with unknown keys at every level",
     R"({"zz":{"a":[1,-2.5e3,true,false,null,"s\u00e9",{"b":{}}],"c":[]},"stations":[
  {"endpoints":[{"x":1,"href":"e"}],"tags":[],"links":{"website":"w","x":[],"page":"p",
   "application":"a"},"title":"Jazz FM","extra":{"y":"z"},"id":"i","href":"h"}
],"lastFullUpdate":"3","lastUpdate":"2","version":"1","zz":"again"})",
     {"Jazz FM"}},
    {"array forms of every record",
     R"(["1","2","3",[["h","i","Rock",["a","p","w"],["t1","t2"],[["e1"],{"href":"e2"}]]]])",
     {"Rock"}},
    {"keys written with escapes",
     R"({"v\u0065rsion":"1","lastUpdate":"2","lastFull\u0055pdate":"3","stati\u006fns":[
{"\u0068ref":"h","id":"i","ti\u0074le":"T","links":{"application":"a","page":"p","websit\u0065":"w"},
"tags":[],"endpoints":[{"hre\u0066":"e"}]}]})",
     {"T"}},
    {"titles decoded from their escapes",
     R"({"version":"1","lastUpdate":"2","lastFullUpdate":"3","stations":[
["h","i","A\u00e9\ud83d\ude00 \"q\" \\ \/ \b\f\n\r\t\u0000",["a","p","w"],[],[]]]})",
     {std::string("A\xc3\xa9\xf0\x9f\x98\x80 \"q\" \\ / \b\f\n\r\t\0", 22)}},
    {"titles kept byte for byte, each once",
     R"({"version":"1","lastUpdate":"2","lastFullUpdate":"3","stations":[
["h","i","Jazz",["a","p","w"],[],[]],["h","i","Jazz",["a","p","w"],[],[]],
["h","i","jazz",["a","p","w"],[],[]],["h","i","Jazz ",["a","p","w"],[],[]],
["h","i","",["a","p","w"],[],[]]]})",
     {"Jazz", "jazz", "Jazz ", ""}},
    {"no stations", R"({"version":"","lastUpdate":"","lastFullUpdate":"","stations":[]})", {}},
    {"blanks everywhere, carriage returns and blank lines after the document",
     "\r\n\t {\r\n \"version\" : \"1\" ,\t\"lastUpdate\"\n:\n\"2\"\r\n,\"lastFullUpdate\":\"3\","
     "\"stations\" : [ [ \"h\" , \"i\" , \"T\" , [ \"a\" , \"p\" , \"w\" ] , [ ] , [ ] ] ] }\r\n\r\n \t\n",
     {"T"}},
    {"characters beyond ASCII, and skipped strings whose UTF-8 and surrogates are not examined",
     "{\"zz\":[\"\xff\\udc00\\ud800x\",{\"\xc0\":\"\xed\xa0\x80\"}],\"version\":\"1\",\"lastUpdate\":\"2\","
     "\"lastFullUpdate\":\"3\",\"stations\":[[\"h\",\"i\",\"\xc3\x9cn\xc3\xaf" "c\xc3\xb6" "d\xc3\xa9 "
     "\xe3\x83\xa9\xe3\x82\xb8\xe3\x82\xaa \xf0\x9f\x98\x80\x7f\xef\xbf\xbf\xf4\x8f\xbf\xbf\","
     "[\"a\",\"p\",\"w\"],[],[]]]}",
     {"\xc3\x9cn\xc3\xaf" "c\xc3\xb6" "d\xc3\xa9 \xe3\x83\xa9\xe3\x82\xb8\xe3\x82\xaa "
      "\xf0\x9f\x98\x80\x7f\xef\xbf\xbf\xf4\x8f\xbf\xbf"}},
    {"skipped numbers of any size and form",
     R"({"zz":[0,-0,1e400,-1E-400,123456789012345678901234567890,0.5e+3,-7.25],"version":"1",)"
     R"("lastUpdate":"2","lastFullUpdate":"3","stations":[]})",
     {}},
};

TEST(ReadStationNames, KeepsTheTitlesOfValidDocuments) {
  for (const TitlesCase& c : titles_cases) {
    for (const auto& result : read_every_way(c.document)) {
      // Prints the reader's own message when a valid document is refused; without a value the
      // checks below could not run.
      ASSERT_TRUE(result.has_value()) << c.name << ": " << result.error().text;
      // Size and membership together prove that the set holds these titles and no others, since
      // the expected titles differ from each other.
      EXPECT_EQ(result->size(), c.titles.size()) << c.name;
      for (const std::string& title : c.titles) EXPECT_TRUE(result->contains(title)) << c.name;
    }
  }
}

// Complements the fault tests: here the kept titles are at stake. A title cut by the end of the
// buffer has to be put together from two fills, with its escapes and characters of several bytes,
// and must come out the same as when read whole.
TEST(ReadStationNames, KeepsTheTitlesWhereverTheBufferEnds) {
  for (const TitlesCase& c : titles_cases) {
    for (std::size_t d = 1; d <= c.document.size() + 17; ++d) {
      // Blanks are allowed in front of a document, so they change neither the titles nor their
      // number.
      const std::string text = behind_a_buffer_of_blanks(c.document, d);
      ChunkedSource source(text, json::Reader::buffer_size);
      const auto result = read_station_names(std::ref(source));
      ASSERT_TRUE(result.has_value()) << c.name << ", " << d << ": " << result.error().text;
      ASSERT_EQ(result->size(), c.titles.size()) << c.name << ", " << d;
      for (const std::string& title : c.titles) {
        ASSERT_TRUE(result->contains(title)) << c.name << ", " << d;
      }
    }
  }
}

// A pretty-printed list like Screamer Radio's own: each level indented by
// indent, lines ended by line_end; some titles and tags hold escapes.
std::string pretty_document(std::size_t stations, std::string_view indent,
                            std::string_view line_end) {
  std::string text;
  // Adds one line of output: the indent repeated level times, the content, the line end. Since the
  // layout enters here alone, two layouts of the same list differ in nothing but their blanks.
  auto line = [&](std::size_t level, std::string_view content) {
    for (std::size_t i = 0; i < level; ++i) text += indent;
    text += content;
    text += line_end;
  };
  line(0, "{");
  line(1, R"("version": "3.1.0",)");
  line(1, R"("lastUpdate": "2022-03-06T21:14:05Z",)");
  line(1, R"("lastFullUpdate": "2022-03-01T03:00:00Z",)");
  line(1, R"("stations": [)");
  for (std::size_t i = 0; i < stations; ++i) {
    const std::string n = std::to_string(i);
    // Even stations write the last letter as an escape and odd ones as two raw bytes. Both forms
    // must give the same title, so the test below looks for Station 0 and Station 299 with the
    // same spelling.
    const std::string cafe = i % 2 == 0 ? R"(Caf\u00e9)" : "Caf\xc3\xa9";
    line(2, "{");
    line(3, R"("href": "/api/stations/)" + n + R"(",)");
    line(3, R"("id": ")" + n + R"(",)");
    line(3, R"("title": "Station )" + n + " " + cafe + R"(",)");
    line(3, R"("links": {)");
    line(4, R"("application": "app://station/)" + n + R"(",)");
    line(4, R"("page": "https://dir.example.net/station/)" + n + R"(",)");
    line(4, R"("website": "http://www.example.org/)" + n + R"(")");
    line(3, "},");
    line(3, R"("tags": [)");
    line(4, R"("Jazz",)");
    // Escape and raw bytes in one string. A raw literal does not translate byte escapes, so an
    // ordinary literal follows with the last two bytes and the closing quote.
    line(4, R"("S\u00e3o Tom)" "\xc3\xa9\"");
    line(3, "],");
    line(3, R"("endpoints": [)");
    line(4, "{");
    line(5, R"("href": "http://stream.example.org:8000/)" + n + R"(")");
    line(4, "}");
    line(3, "]");
    // No comma after the last station, because the reader refuses one before the closing bracket.
    line(2, i + 1 < stations ? "}," : "}");
  }
  line(1, "]");
  line(0, "}");
  return text;
}

// " at line L column C" for the byte at offset in text.
std::string position_of(std::string_view text, std::size_t offset) {
  const std::size_t line_start = text.rfind('\n', offset - 1) + 1;  // npos + 1 is 0
  return " at line " + std::to_string(line_feeds(text.substr(0, offset)) + 1) + " column " +
         std::to_string(offset - line_start + 1);
}

// A document made faulty on purpose, with the message worked out from its own text, since the
// columns depend on the layout.
struct Fault {
  std::string document;
  std::string error;
};

// The document with one piece replaced in its 200th station; the fault is
// reported at byte at_in_to of the replacement.
Fault replaced(const std::string& document, std::string_view from, std::string_view to,
               std::size_t at_in_to, std::string_view message) {
  // Looks for the address of station 200 first and for the piece from there on, as pieces such as
  // "id" stand in every station. The piece must occur after that place; otherwise replace throws.
  const std::size_t at = document.find(from, document.find("\"/api/stations/200\""));
  std::string text = document;
  text.replace(at, from.size(), to);
  // The position is taken in the changed text, and at_in_to counts from 0. It may lie just past
  // the replacement: for 5 in place of the title it is 1, the comma that ends the number.
  return {text, std::string(message) + position_of(text, at + at_in_to)};
}

// The 200th station's endpoints under another key, which is skipped: the
// fault is at the station's closing brace.
Fault missing_endpoints(const std::string& document, std::string_view indent,
                        std::string_view line_end) {
  // Used for the change of key alone; the error it builds is overwritten below, because the fault
  // shows later, at the end of the station.
  Fault fault = replaced(document, R"("endpoints")", R"("endpoint")", 0, "");
  // A line end, two indents and a brace. The braces that close links and an endpoint stand deeper,
  // so more blanks follow the two indents there and they do not match.
  const std::string close = std::string(line_end) + std::string(indent) + std::string(indent) + "}";
  // close.size() - 1 steps from the start of the match to its last byte, the brace itself.
  const std::size_t brace =
      fault.document.find(close, fault.document.find("\"/api/stations/200\"")) + close.size() - 1;
  fault.error = "missing field `endpoints`" + position_of(fault.document, brace);
  return fault;
}

// Reads a list of 300 stations in three layouts and seven piece sizes, with five broken copies of
// it in each combination. The faults lie in station 200, so long stretches of blanks, lines and
// records have been counted by then.
TEST(ReadStationNames, ReadsPrettyPrintedListsInPiecesOfAnySize) {
  struct Layout {
    std::string_view indent;
    std::string_view line_end;
  };
  // Two spaces, as Screamer Radio writes it; indentation deeper than a
  // block of blanks; tabs and carriage returns.
  const Layout layouts[] = {{"  ", "\n"}, {"         ", "\n"}, {"\t", "\r\n"}};
  for (const Layout& layout : layouts) {
    const std::string document = pretty_document(300, layout.indent, layout.line_end);
    // The byte numbers follow from where the reader gives up. In "id": "x", "id" the bytes are 0
    // to 14 and the duplicate is reported at 15, the colon after the key. In "Jazz" "Blues" the
    // second opening quote is byte 7. In the tag the bracket after the comma is byte 7, as the
    // last letter of the name takes two bytes.
    const Fault faults[] = {
        replaced(document, R"("Station 200 Caf\u00e9")", "5", 1,
                 "invalid type: integer `5`, expected a string"),
        replaced(document, R"("id")", R"("id": "x", "id")", 15, "duplicate field `id`"),
        replaced(document, R"("Jazz",)", R"("Jazz" "Blues",)", 7, "expected `,` or `]`"),
        replaced(document, R"(Tom)" "\xc3\xa9\"", "Tom\xc3\xa9\",]", 7, "trailing comma"),
        missing_endpoints(document, layout.indent, layout.line_end),
    };
    // Sixteen is the block size with SSE2; 7, 17 and 31 make the pieces end at shifting places
    // within a block.
    for (const std::size_t chunk : {1, 7, 16, 17, 31, 4096, 8192}) {
      ChunkedSource source(document, chunk);
      const auto names = read_station_names(std::ref(source));
      ASSERT_TRUE(names.has_value()) << chunk << ": " << names.error().text;
      // The number in the title makes each one different, so the set holds one entry per station.
      EXPECT_EQ(names->size(), 300U) << chunk;
      EXPECT_TRUE(names->contains("Station 0 Caf\xc3\xa9")) << chunk;
      EXPECT_TRUE(names->contains("Station 299 Caf\xc3\xa9")) << chunk;
      for (const Fault& fault : faults) {
        ChunkedSource faulty(fault.document, chunk);
        EXPECT_EQ(error_of(read_station_names(std::ref(faulty))), fault.error) << chunk;
      }
    }
  }
}

// The stored title is compared as bytes: a change of case, a blank at either end or a mere
// beginning of the title is another name. The duplicate check of the Radio Sure! list rests on
// this, where known fm counts as new beside Known FM.
TEST(ReadStationNames, ContainsComparesByteForByte) {
  ChunkedSource source(R"(["1","2","3",[["h","i","Jazz FM",["a","p","w"],[],[]]]])", 8192);
  const auto names = read_station_names(std::ref(source));
  ASSERT_TRUE(names.has_value()) << names.error().text;
  EXPECT_TRUE(names->contains("Jazz FM"));
  EXPECT_FALSE(names->contains("jazz fm"));
  EXPECT_FALSE(names->contains("Jazz FM "));
  EXPECT_FALSE(names->contains(" Jazz FM"));
  EXPECT_FALSE(names->contains("Jazz"));
}

// The same kind of list from a file on disk. Its titles, one with quotes in it and one outside
// ASCII, must come back decoded.
TEST(ReadStationNames, ReadsAPrettyPrintedList) {
  const auto names = read_station_names(data_path("json/two_stations.json").string());
  ASSERT_TRUE(names.has_value()) << names.error().text;
  EXPECT_EQ(names->size(), 2U);
  EXPECT_TRUE(names->contains("Radio Caf\xc3\xa9 \"Noir\""));
  EXPECT_TRUE(names->contains("\xe3\x83\xa9\xe3\x82\xb8\xe3\x82\xaa \xe6\x9d\xb1\xe4\xba\xac"));
}

// Adds 20000 different titles twice. The second round must change nothing, and the empty title
// adds one more, so the size is 20001.
TEST(StationNameSet, HoldsEachTitleOnceThroughManyGrowths) {
  StationNameSet names;
  // The empty title is a title like others: absent from a new set, and present once it has been
  // added.
  EXPECT_FALSE(names.contains(""));
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 20000; ++i) names.add("Station " + std::to_string(i));
  }
  names.add("");
  EXPECT_EQ(names.size(), 20001U);
  for (int i = 0; i < 20000; ++i) ASSERT_TRUE(names.contains("Station " + std::to_string(i))) << i;
  EXPECT_TRUE(names.contains(""));
  EXPECT_FALSE(names.contains("Station 20000"));
  EXPECT_FALSE(names.contains("Station "));
  EXPECT_FALSE(names.contains("station 1"));
  // Ten bytes, the nine of Station 1 and a zero byte: the length is part of the comparison, so the
  // zero byte does not end the name.
  EXPECT_FALSE(names.contains(std::string_view("Station 1\0", 10)));
}

// An empty path means that there is no list: the result is an empty set rather than an error, in
// contrast to a path that names no file.
TEST(ReadStationNames, EmptyPathGivesAnEmptySet) {
  const auto names = read_station_names(std::string_view{});
  ASSERT_TRUE(names.has_value());
  EXPECT_TRUE(names->empty());
}

// The first path names nothing and fails to open; the second names a folder, which cannot be read
// as a list. Both texts are the system's own, without a position, because no byte of a document
// was seen.
TEST(ReadStationNames, OpenAndReadFailuresGiveTheSystemText) {
  TempDir dir;
  EXPECT_EQ(error_of(read_station_names((dir / "absent.json").string())), failure_text(Failure::missing_file));
  EXPECT_EQ(error_of(read_station_names(dir.path().string())), failure_text(Failure::folder_read));
}

// A skipped value nested a million levels deep, one bit per level.
std::string deep_value(std::size_t levels) {
  // Even levels open an array, odd ones an object with one key: two levels give [{"k":0}]. The
  // openers differ in length, but each closer is one byte, which the mismatch test relies on to
  // find a level from the end.
  std::string value;
  for (std::size_t i = 0; i < levels; ++i) value += i % 2 == 0 ? "[" : "{\"k\":";
  value += "0";
  // Closes from the inside out. i-- > 0 compares before it lowers, so the body sees levels - 1
  // down to 0 and the unsigned counter does not wrap inside it.
  for (std::size_t i = levels; i-- > 0;) value += i % 2 == 0 ? "]" : "}";
  return value;
}

// A reader that called itself for each level could use up the stack at this depth, so the skipping
// has to remember the kind of each open bracket by other means.
TEST(ReadStationNames, SkipsValuesOfAnyDepth) {
  // The known keys come after the deep value, so the read succeeds only if skipping stops exactly
  // at its last bracket.
  const std::string document =
      R"({"zz":)" + deep_value(1'000'000) +
      R"(,"version":"1","lastUpdate":"2","lastFullUpdate":"3","stations":[]})";
  for (const auto& result : read_every_way(document)) {
    ASSERT_TRUE(result.has_value()) << result.error().text;
    EXPECT_TRUE(result->empty());
  }
}

TEST(ReadStationNames, FindsMismatchedBracketsDeepInsideASkippedValue) {
  // The outer object is left open: the fault comes inside the value, so the reader does not get as
  // far as its end.
  std::string document = R"({"zz":)" + deep_value(1'000'000);
  // Level 500000 (from 0, the outermost) is an array; its closer, the
  // 500001st byte from the end, becomes a brace.
  const std::size_t closer = document.size() - 1 - 500'000;
  // Guards the arithmetic: the last byte closes level 0, so the byte 500000 places before it
  // closes level 500000, which is even and thus an array.
  ASSERT_EQ(document[closer], ']');
  document[closer] = '}';
  // closer counts from 0 and the document has no line feed, so the column is closer + 1. The
  // message names a comma or a bracket because the reader is still inside the array at that level.
  const std::string expected = "expected `,` or `]` at line 1 column " + std::to_string(closer + 1);
  for (const auto& result : read_every_way(document)) EXPECT_EQ(error_of(result), expected);
}

// Many stations, one a line, so that the reading takes many buffer fills.
std::string long_document(std::size_t stations, std::size_t faulty) {
  std::string document = R"({"version":"1","lastUpdate":"2","lastFullUpdate":"3","stations":[)";
  for (std::size_t i = 0; i < stations; ++i) {
    // The comma goes in front of a station and not behind it, so none is left before the closing
    // bracket.
    document += i == 0 ? "\n" : ",\n";
    const std::string title = i == faulty ? "5" : "\"Station " + std::to_string(i) + "\"";
    document += R"({"href":"https://example.org/)" + std::to_string(i) + R"(","id":"id)" +
                std::to_string(i) + R"(","title":)" + title +
                R"(,"links":{"application":"a","page":"p","website":"w"},"tags":["x","y"],)"
                R"("endpoints":[{"href":"e"}]})";
  }
  return document + "\n]}\n";
}

TEST(ReadStationNames, ReadsALongDocumentThroughManyBufferFills) {
  const std::string document = long_document(5000, 5000);
  // Keeps the test to its purpose: should the buffer grow or the document shrink, it fails here
  // instead of passing with a few fills.
  ASSERT_GT(document.size(), 50 * json::Reader::buffer_size);
  TempDir dir;
  write_file(dir / "stations.json", document);
  const auto names = read_station_names((dir / "stations.json").string());
  ASSERT_TRUE(names.has_value()) << names.error().text;
  EXPECT_EQ(names->size(), 5000U);
  EXPECT_TRUE(names->contains("Station 0"));
  EXPECT_TRUE(names->contains("Station 4999"));
}

TEST(ReadStationNames, PositionsStayRightAcrossBufferFills) {
  // The fault is in station 4321, so most of the document has gone through the buffer before it;
  // the line and column must have been carried over each fill.
  const std::string document = long_document(5000, 4321);
  TempDir dir;
  write_file(dir / "stations.json", document);
  // Station 4321 is on line 4323; its title value 5 is followed by a comma.
  const std::string line = document.substr(document.find("id4321") - 42);
  // The text in line begins with the line feed that ends the line before: id4321 comes after 41
  // bytes of its own line, and 42 are taken off. The index of a byte in it is therefore its
  // column. The 3 goes to the byte after the comma, and the last expression takes it back to the
  // comma, where the number ends.
  const std::size_t column = line.find(":5,") + 3;
  EXPECT_EQ(error_of(read_station_names((dir / "stations.json").string())),
            "invalid type: integer `5`, expected a string at line 4323 column " +
                std::to_string(column - line.rfind('\n', column) - 1));
}

// A source that gives some text and then fails, with the message expected for it.
struct ReadFailureCase {
  std::string_view name;
  // What the source gives before it fails, which decides whether the reader was inside the
  // document's value. Inside it the position is that of the last byte given: 27 for the title
  // broken off after Jaz.
  std::string_view text_before_failure;
  std::string_view error;
};

// A read failure inside the document's value carries a position; one before
// its first byte or after its end does not.
const ReadFailureCase read_failure_cases[] = {
    {"at once", "", "Input/output error (os error 5)"},
    {"after leading blanks", " \n ", "Input/output error (os error 5)"},
    {"after the opening brace", "\n {", "Input/output error (os error 5) at line 2 column 2"},
    {"inside a title", R"(["1","2","3",[["h","i","Jaz)",
     "Input/output error (os error 5) at line 1 column 27"},
    {"after the last value, before the closing bracket", R"(["1","2","3",[])",
     "Input/output error (os error 5) at line 1 column 15"},
    {"after the document", R"(["1","2","3",[]] )", "Input/output error (os error 5)"},
};

TEST(ReadStationNames, ReadFailuresCarryAPositionOnlyInsideTheValue) {
  for (const ReadFailureCase& c : read_failure_cases) {
    // With pieces of 8192 bytes the text arrives at once and the failure on the next call; with
    // one byte at a time it comes after as many calls as there are bytes. The position must be the
    // same.
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{8192}}) {
      // The third argument is the error the source gives once its text is used up, in place of an
      // end of input.
      ChunkedSource source(c.text_before_failure, chunk, "Input/output error (os error 5)");
      EXPECT_EQ(error_of(read_station_names(std::ref(source))), c.error) << c.name;
    }
  }
}

// Memory runs out while the document is read: the read fails with the
// text of that, however far it got.
TEST(ReadStationNames, RunningOutOfMemoryIsTheFailure) {
  // A source that gives its text and then throws, as an allocation does when memory runs out. It
  // does not report an end of input, so the reader meets the exception wherever the text stops.
  class ExhaustedSource {
   public:
    explicit ExhaustedSource(std::string_view text) : text_(text) {}
    std::expected<std::size_t, platform::SystemError> operator()(std::span<char> buffer) {
      if (text_.empty()) throw std::bad_alloc();
      // Gives no more than the buffer holds; the rest waits in text_ for the next call.
      const std::size_t count = std::min(buffer.size(), text_.size());
      std::memcpy(buffer.data(), text_.data(), count);
      text_.remove_prefix(count);
      return count;
    }

   private:
    // What is still to be given. It refers to the caller's text, which has to outlive the source.
    std::string_view text_;
  };
  // Once before the first byte, and once after a whole station, when a title has already been
  // read.
  for (const std::string_view before : {"", R"(["1","2","3",[["h","i","Jazz FM",["a","p","w"],[],[]],)"}) {
    ExhaustedSource source(before);
    // The text stands alone: no position is added, not even in the second case, where a failed
    // read inside the value would have one.
    EXPECT_EQ(error_of(read_station_names(std::ref(source))), "out of memory") << before;
  }
}

}  // namespace
