/*
 * Builds synthetic station data from weighted random draws: small functions pick words, hosts and
 * paths, and larger ones join them into names, addresses, tab-separated lines and JSON entries.
 * Each Radio Sure! line and each JSON entry gets its own Rng, seeded from the list's seed and its
 * index. A line's name is drawn first, which lets the default list recompute it without reading
 * the other file. The functions that write to a stream and those that return text share the code
 * that appends to a string. The order and number of draws shape the output, so adding, dropping or
 * moving one changes what follows it in that line or entry.
 */
#include "generator.hpp"

#include <array>
#include <span>
#include <string_view>
#include <unordered_set>

namespace gen {
namespace {

using namespace std::string_view_literals;

// ---------------------------------------------------------------- word lists

constexpr std::array name_words = {
    "Classic"sv, "Jazz"sv,     "Rock"sv,    "Hits"sv,      "Paradise"sv, "Sunshine"sv, "Metro"sv,
    "City"sv,    "Nova"sv,     "Energy"sv,  "Kiss"sv,      "Star"sv,     "Wave"sv,     "Coast"sv,
    "Mountain"sv, "River"sv,   "Valley"sv,  "Capital"sv,   "Heart"sv,    "Smooth"sv,   "Groove"sv,
    "Soul"sv,    "Blues"sv,    "Country"sv, "Gospel"sv,    "Salsa"sv,    "Tango"sv,    "Reggae"sv,
    "Dance"sv,   "Lounge"sv,   "Chill"sv,   "Ambient"sv,   "Deep"sv,     "Underground"sv,
    "Radio"sv,   "Music"sv,    "Sound"sv,   "Voice"sv,     "Oldies"sv,   "Gold"sv,     "Retro"sv,
    "Planet"sv,  "Galaxy"sv,   "Cosmic"sv,  "Urban"sv,     "Beach"sv,    "Island"sv,   "Tropical"sv,
    "Latino"sv,  "Euro"sv,     "Top"sv,     "Mix"sv,       "Party"sv,    "Freedom"sv,  "Liberty"sv,
    "Horizon"sv, "Eclipse"sv,  "Sunrise"sv, "Midnight"sv,  "Northern"sv, "Southern"sv, "Eastern"sv,
    "Western"sv, "Pulse"sv,    "Rhythm"sv,  "Harmony"sv,   "Melody"sv,   "Echo"sv,     "Fusion"sv,
    "Vibe"sv,    "Spirit"sv,   "Faith"sv,   "Hope"sv,      "Grace"sv,    "Alpha"sv,    "Omega"sv,
    "Delta"sv,   "Sigma"sv,    "Vintage"sv, "Jukebox"sv,   "Boulevard"sv, "Avenue"sv,  "Bay"sv,
    "Harbor"sv,  "Lake"sv,     "Prairie"sv, "Desert"sv,    "Forest"sv,   "Highland"sv, "Lowland"sv,
    "Kult"sv,    "Antenne"sv,  "Welle"sv,   "Funk"sv,      "Schlager"sv, "Volks"sv,    "Stadt"sv,
    "Onda"sv,    "Cadena"sv,   "Rumba"sv,   "Fiesta"sv,    "Amor"sv,     "Mundo"sv,    "Vida"sv,
    "Musique"sv, "Chanson"sv,  "Nostalgie"sv, "Ciel"sv,    "Soleil"sv,   "Lumiere"sv,  "Nuit"sv,
    "Zeta"sv,    "Studio"sv,   "Live"sv,    "Express"sv,   "Central"sv,  "Regional"sv, "National"sv,
};

// Non-ASCII names in several scripts, as stations in the list are called.
constexpr std::array non_ascii_names = {
    "Rádio Comercial"sv, "Radio Műsor"sv,   "Rádio Clube Português"sv, "Antenne Bayern Öldies"sv,
    "Radio Łódź"sv,      "Śląskie Radio"sv, "Радио Рекорд"sv,        "Русское Радио"sv,
    "Радио Маяк"sv,      "Ελληνικό Ράδιο"sv, "Ράδιο Αθήνα"sv,         "ラジオ日本"sv,
    "東京FM"sv,          "中国之声"sv,       "KBS 한국방송"sv,         "إذاعة القرآن الكريم"sv,
    "רדיו ללא הפסקה"sv,  "Radyo Türkü"sv,    "Rádio Jovem Pan São Paulo"sv, "Canal Música Ñ"sv,
    "Radio Zürich Süd"sv, "Ràdio Catalunya"sv, "Radio Kraków Ćwiczenia"sv, "Hrvatski Radio Đakovo"sv,
    "Rádió Pécs"sv,      "Радіо Київ"sv,     "Радио Београд"sv,        "FM Ψυχαγωγία 🎶"sv,
    "Radio Ñandú ☀"sv,   "Station Éclair"sv,
};

// Stored as UTF-8, so a station name can hold non-ASCII bytes even when its first part is plain
// ASCII, as in "Jazz München".
constexpr std::array cities = {
    "Hamburg"sv,  "Berlin"sv,   "München"sv,   "Köln"sv,      "Wien"sv,       "Zürich"sv,
    "Paris"sv,    "Lyon"sv,     "Marseille"sv, "Montréal"sv,  "Québec"sv,     "Madrid"sv,
    "Barcelona"sv, "Sevilla"sv, "Lisboa"sv,    "Porto"sv,     "São Paulo"sv,  "Rio"sv,
    "Buenos Aires"sv, "Bogotá"sv, "Lima"sv,    "Ciudad de México"sv, "Roma"sv, "Milano"sv,
    "Napoli"sv,   "Torino"sv,   "Amsterdam"sv, "Rotterdam"sv, "Bruxelles"sv,  "Antwerpen"sv,
    "London"sv,   "Manchester"sv, "Glasgow"sv, "Dublin"sv,    "Cork"sv,       "New York"sv,
    "Chicago"sv,  "Boston"sv,   "Seattle"sv,   "Denver"sv,    "Austin"sv,     "Atlanta"sv,
    "Miami"sv,    "Phoenix"sv,  "Portland"sv,  "Nashville"sv, "Toronto"sv,    "Vancouver"sv,
    "Sydney"sv,   "Melbourne"sv, "Auckland"sv, "Tokyo"sv,     "Osaka"sv,      "Seoul"sv,
    "Warszawa"sv, "Kraków"sv,   "Gdańsk"sv,    "Praha"sv,     "Brno"sv,       "Budapest"sv,
    "București"sv, "Sofia"sv,   "Athína"sv,    "İstanbul"sv,  "Kyiv"sv,       "Moskva"sv,
    "Stockholm"sv, "Göteborg"sv, "Oslo"sv,     "København"sv, "Helsinki"sv,   "Tallinn"sv,
    "Rīga"sv,     "Vilnius"sv,  "Beograd"sv,   "Zagreb"sv,    "Ljubljana"sv,  "Cape Town"sv,
    "Lagos"sv,    "Cairo"sv,    "Tel Aviv"sv,  "Mumbai"sv,    "Manila"sv,     "Jakarta"sv,
};

// Some entries hold a comma, such as "Pop, Rock"; they are still one field of a line and one tag
// string in the JSON. No entry may hold a tab or a line break, since those separate fields and
// lines.
constexpr std::array genre_list = {
    "Pop"sv,        "Rock"sv,         "Classic Rock"sv, "Jazz"sv,        "Smooth Jazz"sv,
    "Classical"sv,  "Country"sv,      "Blues"sv,        "Soul"sv,        "R&B"sv,
    "Hip Hop"sv,    "Rap"sv,          "Electronic"sv,   "Dance"sv,       "House"sv,
    "Techno"sv,     "Trance"sv,       "Ambient"sv,      "Chillout"sv,    "Lounge"sv,
    "Oldies"sv,     "80s"sv,          "90s"sv,          "Top 40"sv,      "Adult Contemporary"sv,
    "News"sv,       "Talk"sv,         "Sports"sv,       "Religious"sv,   "Christian"sv,
    "Gospel"sv,     "Latin"sv,        "Salsa"sv,        "Reggae"sv,      "World"sv,
    "Folk"sv,       "Metal"sv,        "Alternative"sv,  "Indie"sv,       "Punk"sv,
    "Schlager"sv,   "Chanson"sv,      "Variety"sv,      "Easy Listening"sv, "Soundtracks"sv,
    "Pop, Rock"sv,  "Jazz, Blues"sv,  "News, Talk"sv,   "Dance, House"sv, "Música Popular"sv,
};

constexpr std::array nation_list = {
    "USA"sv,          "United Kingdom"sv, "Germany"sv,      "France"sv,       "Italy"sv,
    "Spain"sv,        "Portugal"sv,       "Netherlands"sv,  "Belgium"sv,      "Switzerland"sv,
    "Austria"sv,      "Poland"sv,         "Czech Republic"sv, "Hungary"sv,    "Romania"sv,
    "Greece"sv,       "Turkey"sv,         "Russia"sv,       "Ukraine"sv,      "Sweden"sv,
    "Norway"sv,       "Denmark"sv,        "Finland"sv,      "Ireland"sv,      "Canada"sv,
    "Mexico"sv,       "Brazil"sv,         "Argentina"sv,    "Chile"sv,        "Colombia"sv,
    "Peru"sv,         "Venezuela"sv,      "Japan"sv,        "China"sv,        "South Korea"sv,
    "India"sv,        "Indonesia"sv,      "Philippines"sv,  "Australia"sv,    "New Zealand"sv,
    "South Africa"sv, "Egypt"sv,          "Nigeria"sv,      "Israel"sv,       "Serbia"sv,
    "Croatia"sv,      "Côte d'Ivoire"sv,  "Curaçao"sv,      "Réunion"sv,      "São Tomé and Príncipe"sv,
};

// Without a leading dot, because domain() adds it; an entry may have two parts, as "co.uk" does.
constexpr std::array tlds = {"com"sv, "net"sv, "org"sv, "fm"sv, "de"sv, "co.uk"sv,
                             "fr"sv,  "it"sv,  "es"sv,  "nl"sv, "ru"sv, "com.br"sv,
                             "pl"sv,  "jp"sv,  "ca"sv,  "com.au"sv, "info"sv, "radio"sv};

// Appended straight after the host or port, so each entry brings its own leading slash; the empty
// one leaves an address that ends in its host or port.
constexpr std::array stream_paths = {
    "/stream"sv,  "/;"sv,          "/;stream.mp3"sv, "/live"sv,          "/live.mp3"sv,
    "/listen.pls"sv, "/stream.aac"sv, "/radio.mp3"sv, "/hi"sv,            "/mp3-128"sv,
    "/aac-64"sv,  "/"sv,           ""sv,             "/stream/1/"sv,     "/listen.m3u?sid=1"sv,
    "/icecast/live.ogg"sv, "/autodj"sv, "/high.mp3?type=http&nocache=42"sv, "/channel/3"sv,
    "/;?icy=http"sv,
};

// "8000" stands twice to double its weight: 2 draws in 12 against 1 in 12 for the others.
constexpr std::array ports = {"8000"sv, "8000"sv, "8080"sv, "80"sv,   "443"sv,  "8010"sv,
                              "9000"sv, "8888"sv, "7000"sv, "8002"sv, "10042"sv, "88"sv};

constexpr std::array descriptions = {
    "The best music of all time"sv,   "Your number one hit station"sv,
    "24/7 non-stop music"sv,          "News, weather and traffic"sv,
    "Listen live on the internet"sv,  "Community radio since 1984"sv,
    "The sound of the city"sv,        "Commercial free radio"sv,
    "La radio que se escucha"sv,      "Die beste Musik aus der Region"sv,
    "Le meilleur de la musique"sv,    "Музыка без перерыва"sv,
    "Official stream, high quality"sv, "Live from the studio (tel: 555-0100)"sv,
};

// The four "-" entries among twelve leave the column without a value in about a third of the
// lines.
constexpr std::array extras = {"-"sv, "-"sv, "-"sv, "-"sv, "128"sv, "64"sv, "320 kbps"sv,
                               "English"sv, "Deutsch"sv, "Español"sv, "MP3"sv, "AAC+"sv};

// The brackets are part of the entry, so that ":8000" can follow directly without being read as
// part of the address.
constexpr std::array ipv6_hosts = {"[2001:db8::1]"sv, "[2001:db8:85a3::8a2e:370:7334]"sv,
                                   "[2a01:4f8:c0c:1234::2]"sv, "[::ffff:192.0.2.128]"sv};

// Raw UTF-8 hosts, not in their "xn--" form, with no scheme or port.
constexpr std::array non_latin_hosts = {"радио.рф"sv, "ラジオ.jp"sv, "电台.中国"sv,
                                        "müsik-radyo.com.tr"sv, "ελληνικό.gr"sv};

// Addresses as users get them wrong. The URL parser refuses all but the
// first: a missing scheme, letters in the port, a port out of range, a blank
// in the host, an open IPv6 bracket, an IPv4 host out of range, an empty host,
// a bad percent escape in the host. The first has a colon, so its host is
// taken for a scheme and it parses (with an opaque path), as in browsers.
constexpr std::array bad_addresses = {
    "stream.example-radio.com:8000/live"sv, "www.radiostream.net/listen.pls"sv,
    "http://stream.radio.com:80a0/"sv,     "http://s3.streamhost.net:8o00/stream"sv,
    "http://radio.example.com:123456/"sv,  "http://radio station.com/live"sv,
    "http://[2001:db8::1/stream"sv,        "http://256.12.1.4:8000/"sv,
    "http://:8000/stream"sv,                   "http://%zz.example.com/"sv,
};

// The index is a draw modulo N, so adding an entry to a list or reordering it changes the
// generated data for the same seed. N must not be 0, because below() divides by it.
template <typename T, std::size_t N>
std::string_view pick(Rng& rng, const std::array<T, N>& items) {
  return items[rng.below(N)];
}

void append_number(std::string& out, std::uint64_t value) { out += std::to_string(value); }

// -------------------------------------------------------------- the pieces

std::string make_base_name(Rng& rng) {
  std::string name;
  // About 6% of names are taken whole from the non-ASCII list and skip the patterns below.
  if (rng.chance(60)) return std::string(pick(rng, non_ascii_names));
  // Eight equal rolls; "Radio ..." takes two of them, so it is twice as likely as each other
  // pattern.
  switch (rng.below(8)) {
    case 0:
    case 1:
      name = "Radio ";
      name += pick(rng, name_words);
      if (rng.chance(400)) name += " FM";
      break;
    case 2: {
      name = pick(rng, name_words);
      name += ' ';
      // Counted in tenths to stay in integers: a draw of 137 gives 1012, written as "101" and "2",
      // so "101.2 FM"; the top draw, 205, gives 1080 and "108.0 FM".
      const std::uint64_t tenths = 875 + rng.below(206);  // 87.5 to 108.0
      append_number(name, tenths / 10);
      name += '.';
      append_number(name, tenths % 10);
      name += " FM";
      break;
    }
    case 3:
      // A call sign of four letters, K or W and three random ones, as in "KXQZ Jazz".
      name = rng.chance(500) ? "K" : "W";
      for (int i = 0; i < 3; ++i) name += static_cast<char>('A' + rng.below(26));
      name += ' ';
      name += pick(rng, name_words);
      break;
    case 4:
      append_number(name, 1 + rng.below(999));
      name += ".FM - ";
      name += pick(rng, genre_list);
      break;
    case 5:
      name = pick(rng, name_words);
      name += ' ';
      name += pick(rng, name_words);
      name += " Radio";
      break;
    case 6:
      name = pick(rng, name_words);
      name += ' ';
      name += pick(rng, genre_list);
      name += " (";
      name += pick(rng, nation_list);
      name += ')';
      break;
    default:
      // Roll 7: two words run together without a blank, then a number from 0 to 99, as in
      // "MetroWave 42".
      name = pick(rng, name_words);
      name += pick(rng, name_words);
      name += ' ';
      append_number(name, rng.below(100));
      break;
  }
  return name;
}

// Most stations carry a place or a channel number too, so that names repeat
// about as rarely as in a real list.
std::string make_name(Rng& rng) {
  std::string name = make_base_name(rng);
  // 60% get a city, 15% a number from 1 to 300, 5% a genre in brackets, and the remaining 20% stay
  // as they are.
  const auto roll = rng.below(100);
  if (roll < 60) {
    name += rng.chance(300) ? " - " : " ";
    name += pick(rng, cities);
  } else if (roll < 75) {
    name += " #";
    append_number(name, 1 + rng.below(300));
  } else if (roll < 80) {
    name += " (";
    name += pick(rng, genre_list);
    name += ')';
  }
  return name;
}

std::string domain(Rng& rng, bool www) {
  std::string host;
  if (www && rng.chance(500)) host = "www.";
  host += pick(rng, name_words);
  if (rng.chance(300)) host += "radio";
  if (rng.chance(200)) append_number(host, rng.below(100));
  host += '.';
  host += pick(rng, tlds);
  // The words are capitalised in the list, so "Jazz" becomes "jazz" here. The range test touches A
  // to Z alone and does not depend on the locale.
  for (char& c : host) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return host;
}

// Each part lies in 1 to 254, so 0 and 255 do not occur and no part is out of range.
std::string ipv4(Rng& rng) {
  std::string host;
  for (int i = 0; i < 4; ++i) {
    if (i > 0) host += '.';
    append_number(host, 1 + rng.below(254));
  }
  return host;
}

// Draws scheme, host, optional port and path independently of each other, so odd but well-formed
// pairs such as https with port 8000 occur.
std::string good_stream_address(Rng& rng) {
  const auto kind = rng.below(1000);
  std::string address;
  // 2% get a streaming scheme: half of them mms, a quarter each rtsp and rtmp. Rolls 20 to 279
  // give 26% https, and the other 72% are http.
  if (kind < 20) {
    address = rng.chance(500) ? "mms://" : (rng.chance(500) ? "rtsp://" : "rtmp://");
  } else if (kind < 280) {
    address = "https://";
  } else {
    address = "http://";
  }
  // Out of 1000: 10 IPv6 hosts, 5 non-Latin ones, 205 IPv4 addresses and 780 domain names.
  const auto host_kind = rng.below(1000);
  if (host_kind < 10) {
    address += pick(rng, ipv6_hosts);
  } else if (host_kind < 15) {
    address += pick(rng, non_latin_hosts);
  } else if (host_kind < 220) {
    address += ipv4(rng);
  } else {
    static constexpr std::array prefixes = {"stream."sv, "ice."sv, "live."sv, "s"sv, "cast"sv,
                                            "radio."sv, ""sv};
    const std::string_view prefix = pick(rng, prefixes);
    address += prefix;
    // These two prefixes have no dot of their own; they take a server number first, as in
    // "s17.jazz.fm".
    if (prefix == "s" || prefix == "cast") {
      append_number(address, 1 + rng.below(40));
      address += '.';
    }
    address += domain(rng, prefix.empty());
  }
  if (rng.chance(650)) {
    address += ':';
    address += pick(rng, ports);
  }
  address += pick(rng, stream_paths);
  return address;
}

// Adds the faults seen in the list to the good addresses: about 3.3% are bad ones, and about 0.5%
// of the rest start with a blank.
std::string stream_address(Rng& rng, bool typical) {
  // The test of typical comes first, so typical samples skip these two draws. The same seed
  // therefore gives unrelated sequences for the two settings, not one sequence with some items
  // swapped.
  if (!typical && rng.chance(33)) return std::string(pick(rng, bad_addresses));
  if (!typical && rng.chance(5)) return " " + good_stream_address(rng);  // accepted, kept as is
  return good_stream_address(rng);
}

std::string web_address(Rng& rng) {
  std::string address = rng.chance(250) ? "https://" : "http://";
  if (rng.chance(8)) {
    address += pick(rng, non_latin_hosts);
  } else {
    address += domain(rng, true);
  }
  if (rng.chance(600)) {
    // The paths cover a query, a tilde, a fragment and percent escapes, for code that must find
    // where an address ends.
    static constexpr std::array paths = {"/"sv, "/index.html"sv, "/radio/"sv, "/live.php?id=7"sv,
                                         "/~dj/"sv, "/en/home#player"sv, "/stations/%C3%A9t%C3%A9"sv};
    address += pick(rng, paths);
  }
  return address;
}

// Fills column 2 with a weighted mix: 20% are "-", 30% a lone address, 10% plain text, and the
// rest put addresses next to or inside other text. The limits are cumulative, so a share is the
// difference between neighbours: 500 to 650 is 15%.
std::string web_text(Rng& rng) {
  const auto kind = rng.below(1000);
  if (kind < 200) return "-";
  if (kind < 500) return web_address(rng);
  if (kind < 650) {
    std::string text(pick(rng, descriptions));
    text += " - ";
    text += web_address(rng);
    return text;
  }
  if (kind < 700) {
    std::string text = web_address(rng);
    text += ", ";
    text += pick(rng, descriptions);
    return text;
  }
  if (kind < 800) return std::string(pick(rng, descriptions));
  if (kind < 850) return domain(rng, true);  // no scheme: no address found
  if (kind < 860) {
    std::string text = "HTTP://";
    text += domain(rng, true);
    for (char& c : text) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    return text;
  }
  // The closing bracket touches the address, so a reader has to decide whether it belongs to it.
  if (kind < 880) return "(" + web_address(rng) + ")";
  if (kind < 890) return "http://" + domain(rng, true) + ":web/ or " + web_address(rng);
  if (kind < 900) return "<a href=\"" + web_address(rng) + "\">home</a>";
  return web_address(rng) + " " + web_address(rng);
}

// 8% of the lines have no genre, marked with "-" like other fields without a value.
std::string genre(Rng& rng) {
  if (rng.chance(80)) return "-";
  return std::string(pick(rng, genre_list));
}

std::string nation(Rng& rng) {
  if (rng.chance(60)) return "-";
  return std::string(pick(rng, nation_list));
}

// The name as written in column 1: a few are quoted with doubled quotes.
std::string quoted_name_field(std::string_view name, bool quote, bool inner_quotes) {
  if (!quote) return std::string(name);
  std::string field = "\"";
  if (inner_quotes) field += "\"\"";
  field += name;
  if (inner_quotes) field += "\"\"";
  field += '"';
  return field;
}

// Both forms of one name, which differ only for quoted fields. Default titles and station_names
// use name; the file gets field.
struct NameDraw {
  std::string name;       // as the reader yields it
  std::string field;      // as written in the file
};

// Always the first draws from a line's generator, so that radiosure_name can
// make the name without making the rest of the line.
NameDraw draw_name(Rng& rng) {
  NameDraw draw;
  draw.name = make_name(rng);
  const bool quote = rng.chance(3);
  // Drawn only for quoted names, so about 0.3% of lines use one draw more than the others.
  // radiosure_name and append_radiosure_line stay in step because both come through here.
  const bool inner = quote && rng.chance(500);
  // The field is built from the bare name, before the quotes are added to it below. With inner
  // quotes, Jazz FM is written as """Jazz FM""", and once the outer pair is removed and doubled
  // quotes are halved it reads "Jazz FM", which is what name then holds.
  draw.field = quoted_name_field(draw.name, quote, inner);
  if (inner) draw.name = "\"" + draw.name + "\"";
  return draw;
}

// Bytes that break UTF-8 in one of its ways: a lone lead byte, a stray
// continuation byte, an overlong form, a surrogate, a byte never allowed.
constexpr std::array invalid_utf8 = {"\xC3"sv "X"sv, "\x80"sv, "\xC0\xAF"sv, "\xED\xA0\x80"sv,
                                     "\xFF"sv, "\xE2\x82"sv};

// The fault a line is given. A good line may still carry a bad stream address, since
// stream_address decides that on its own. The enum is scoped, so its invalid_utf8 does not clash
// with the array of that name.
enum class LineKind { good, wrong_field_count, missing_name, no_stream, invalid_utf8, empty };

// Out of 10000 lines about 30 get a wrong field count, 20 no name, 30 no stream, 20 broken UTF-8
// and 10 are blank; the limits are cumulative, so 30 to 49 means a missing name.
LineKind draw_kind(Rng& rng, std::uint64_t index) {
  const auto roll = rng.below(10000);
  if (index == 0) return LineKind::good;
  if (roll < 30) return LineKind::wrong_field_count;
  if (roll < 50) return LineKind::missing_name;
  if (roll < 80) return LineKind::no_stream;
  if (roll < 100) return LineKind::invalid_utf8;
  if (roll < 110) return LineKind::empty;
  return LineKind::good;
}

// 55% of lines have one stream, 25% two, 10% three, 5% four, 3% five and 2% six. The largest
// result matches the six stream columns of a normal line.
std::size_t draw_stream_count(Rng& rng) {
  const auto roll = rng.below(100);
  if (roll < 55) return 1;
  if (roll < 80) return 2;
  if (roll < 90) return 3;
  if (roll < 95) return 4;
  if (roll < 98) return 5;
  return 6;
}

// Puts a tab after the field, the last one included; append_radiosure_line takes that one off
// again.
void append_field(std::string& out, std::string_view field) {
  out += field;
  out += '\t';
}

}  // namespace

// Steps the state by an odd constant and scrambles a copy of it, so the state runs through all
// 2^64 values before it repeats. Unsigned arithmetic wraps by definition, which makes the overflow
// here intended and the same everywhere.
std::uint64_t Rng::next() noexcept {
  state_ += 0x9E3779B97F4A7C15ULL;
  std::uint64_t z = state_;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

// For one seed, different indexes give different start states, and the scrambling in next() maps
// different states to different results, so no two lines of a list share a generator seed.
std::uint64_t line_seed(std::uint64_t seed, std::uint64_t index) noexcept {
  Rng mix(seed * 0x2545F4914F6CDD1DULL + index);
  return mix.next();
}

// Replays just the first draws of the line. It returns a name even for lines written blank or
// without a name, because the name is drawn before the line's kind.
std::string radiosure_name(std::uint64_t seed, std::uint64_t index) {
  Rng rng(line_seed(seed, index));
  return draw_name(rng).name;
}

void append_radiosure_line(std::string& out, std::uint64_t seed, std::uint64_t index) {
  Rng rng(line_seed(seed, index));
  NameDraw name = draw_name(rng);
  // Must stay after draw_name: were the kind drawn first, radiosure_name would no longer give the
  // name found in the line.
  const LineKind kind = draw_kind(rng, index);
  if (kind == LineKind::empty) {
    out += "\r\n";
    return;
  }
  // out may already hold earlier lines, so the start of this one is kept for the search below.
  const std::size_t start = out.size();

  append_field(out, kind == LineKind::missing_name ? (rng.chance(500) ? "-" : "") : name.field);
  append_field(out, web_text(rng));
  append_field(out, genre(rng));
  append_field(out, nation(rng));
  append_field(out, pick(rng, extras));

  const std::size_t streams = draw_stream_count(rng);
  // Five fields come before the streams, so six columns make the usual 11 fields; 5 or 7 columns
  // make 10 or 12.
  std::size_t columns = 6;
  if (kind == LineKind::wrong_field_count) columns = rng.chance(500) ? 5 : 7;
  for (std::size_t column = 0; column < columns; ++column) {
    // These lines ignore the stream count: each column is "-" nine times in ten, otherwise one of
    // the bad addresses.
    if (kind == LineKind::no_stream) {
      append_field(out, rng.chance(900) ? "-" : pick(rng, bad_addresses));
    } else if (column < streams) {
      append_field(out, stream_address(rng, false));
    } else {
      append_field(out, "-");
    }
  }
  out.pop_back();  // the tab after the last field

  if (kind == LineKind::invalid_utf8) {
    // Somewhere in the name or the web text.
    const std::size_t first_tab = out.find('\t', start);
    // The + 1 lets the position be the tab itself, which puts the bytes at the end of the first
    // field. For a field of 10 bytes the offset is 0 to 10, so an empty range cannot occur.
    // radiosure_name does not see these bytes, so titles taken from such a line stay valid UTF-8.
    const std::size_t at = start + rng.below(first_tab - start + 1);
    out.insert(at, pick(rng, invalid_utf8));
  }
  out += "\r\n";
}

void write_radiosure(std::ostream& out, std::uint64_t stations, std::uint64_t seed) {
  std::string block;
  // Twice the size at which the block is written, so a block that passes the limit by one line
  // still fits without a new allocation.
  block.reserve(1 << 21);
  for (std::uint64_t index = 0; index < stations; ++index) {
    append_radiosure_line(block, seed, index);
    if (block.size() >= (1 << 20)) {
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
      block.clear();
    }
  }
  // Writes what is left below the limit. Failed writes only mark the stream, so the caller has to
  // test it afterwards, as write_file does after closing.
  out.write(block.data(), static_cast<std::streamsize>(block.size()));
}

std::string radiosure_text(std::uint64_t stations, std::uint64_t seed) {
  std::string text;
  // A guess at the average line length that saves reallocations; longer lines merely make the
  // string grow.
  text.reserve(stations * 160);
  for (std::uint64_t index = 0; index < stations; ++index) append_radiosure_line(text, seed, index);
  return text;
}

// ------------------------------------------------------ default station list

namespace {

void append_hex4(std::string& out, std::uint32_t unit) {
  static constexpr std::string_view digits = "0123456789abcdef";
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += digits[(unit >> shift) & 0xF];
}

// A JSON string; with escape_non_ascii every character beyond ASCII is
// written as \u escapes (a pair beyond U+FFFF), as some encoders do.
void append_json_string(std::string& out, std::string_view text, bool escape_non_ascii) {
  out += '"';
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte == '"' || byte == '\\') {
      out += '\\';
      out += static_cast<char>(byte);
      ++i;
    } else if (byte < 0x20) {
      append_hex4(out, byte);
      ++i;
    } else if (byte < 0x80 || !escape_non_ascii) {
      out += static_cast<char>(byte);
      ++i;
    } else {
      // The texts here are valid UTF-8, so the lead byte gives the length.
      const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
      // The shift leaves the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three,
      // 0x07 for four. For C3 A9 that is 3, and (3 << 6) | 0x29 gives 0xE9. The loop reads the
      // following bytes without testing the end of text, so the text must not stop inside a
      // character.
      std::uint32_t code = byte & (0x7F >> length);
      for (std::size_t k = 1; k < length; ++k) {
        code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
      }
      if (code >= 0x10000) {
        code -= 0x10000;
        append_hex4(out, 0xD800 + (code >> 10));
        append_hex4(out, 0xDC00 + (code & 0x3FF));
      } else {
        append_hex4(out, code);
      }
      i += length;
    }
  }
  out += '"';
}

void append_indent(std::string& out, int level) { out.append(static_cast<std::size_t>(level) * 2, ' '); }

// last must be true for the final member of an object, as JSON allows no comma after it. The key
// is always written unescaped beyond ASCII; the flag concerns the value alone.
void append_member(std::string& out, int level, std::string_view key, std::string_view value,
                   bool last, bool escape_non_ascii = false) {
  append_indent(out, level);
  append_json_string(out, key, false);
  out += ": ";
  append_json_string(out, value, escape_non_ascii);
  out += last ? "\n" : ",\n";
}

std::uint64_t text_hash(std::string_view text) noexcept {
  std::uint64_t hash = 0xCBF29CE484222325ULL;  // FNV-1a
  // The cast keeps bytes from 0x80 up from being sign-extended, so the hash does not depend on
  // whether char is signed.
  for (const char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001B3ULL;
  return hash;
}

// The hashes of every name of the Radio Sure! list, so that the titles that
// are meant to be new can be kept out of it.
class RadioSureNames {
 public:
  // Recomputes the name of each line, so the cost grows with the length of that list. Only the
  // 64-bit hashes are kept, not the names.
  RadioSureNames(std::uint64_t stations, std::uint64_t seed) : stations_(stations), seed_(seed) {
    hashes_.reserve(stations);
    for (std::uint64_t i = 0; i < stations; ++i) hashes_.insert(text_hash(radiosure_name(seed, i)));
  }
  // Two names with the same hash look alike here, so a new title may be refused without need, but
  // a name that is in the list is never missed.
  bool contains(std::string_view name) const { return hashes_.contains(text_hash(name)); }
  // Needs at least one station, since below(0) would divide by zero; default_title tests size()
  // first.
  std::string name_of_line(Rng& rng) const { return radiosure_name(seed_, rng.below(stations_)); }
  // The number of lines, not of different names: repeated names share one hash.
  std::uint64_t size() const noexcept { return stations_; }

 private:
  std::uint64_t stations_;
  std::uint64_t seed_;
  std::unordered_set<std::uint64_t> hashes_;
};

// One title in five is the name of a line of the Radio Sure! list; the
// others are names that the list does not hold.
std::string default_title(Rng& rng, const RadioSureNames& radiosure, const std::string& id) {
  if (radiosure.size() > 0 && rng.chance(200)) return radiosure.name_of_line(rng);
  // Names that the list already holds are drawn again. The limit keeps the loop finite when a long
  // list covers many of the possible names; after 32 misses the id gives the title. New titles are
  // not compared with each other, so two entries can share one.
  for (int attempt = 0; attempt < 32; ++attempt) {
    std::string title = make_name(rng);
    if (!radiosure.contains(title)) return title;
  }
  return "Station " + id;
}

void append_station(std::string& out, std::uint64_t index, const RadioSureNames& radiosure,
                    std::uint64_t seed) {
  // The changed seed keeps entry i from starting in the same generator state as line i of the
  // Radio Sure! list.
  Rng rng(line_seed(seed ^ 0x5DEECE66DULL, index));
  // Ids count up from 100000, so entry 0 is "100000" and no two entries of a document share one.
  const std::string id = std::to_string(100000 + index);
  const std::string title = default_title(rng, radiosure, id);
  const std::string web = web_address(rng);

  append_indent(out, 2);
  out += "{\n";
  append_member(out, 3, "href", "/api/stations/" + id, false);
  append_member(out, 3, "id", id, false);
  append_member(out, 3, "title", title, false, rng.chance(100));
  append_indent(out, 3);
  out += "\"links\": {\n";
  append_member(out, 4, "application", "app://station/" + id, false);
  append_member(out, 4, "page", "https://dir.example.net/station/" + id, false);
  append_member(out, 4, "website", web, true);
  append_indent(out, 3);
  out += "},\n";

  append_indent(out, 3);
  const std::size_t tag_count = rng.below(4);
  if (tag_count == 0) {
    out += "\"tags\": [],\n";
  } else {
    out += "\"tags\": [\n";
    for (std::size_t t = 0; t < tag_count; ++t) {
      append_indent(out, 4);
      // The last tag is a nation and those before it are genres, so an entry with a single tag has
      // a nation only.
      append_json_string(out, t == tag_count - 1 ? pick(rng, nation_list) : pick(rng, genre_list),
                         false);
      out += t + 1 < tag_count ? ",\n" : "\n";
    }
    append_indent(out, 3);
    out += "],\n";
  }

  append_indent(out, 3);
  out += "\"endpoints\": [\n";
  const auto endpoint_roll = rng.below(100);
  // 70% of the entries have one endpoint, 25% two and 5% three. None has zero, so the array is
  // never empty.
  const std::size_t endpoint_count = endpoint_roll < 70 ? 1 : endpoint_roll < 95 ? 2 : 3;
  for (std::size_t e = 0; e < endpoint_count; ++e) {
    append_indent(out, 4);
    out += "{\n";
    append_member(out, 5, "href", good_stream_address(rng), true);
    append_indent(out, 4);
    out += e + 1 < endpoint_count ? "},\n" : "}\n";
  }
  append_indent(out, 3);
  out += "]\n";
  append_indent(out, 2);
  out += '}';
}

// Appends the document to out and calls flush after each entry. flush may empty out, so nothing
// here may look back at text already appended.
template <typename Flush>
void make_default_list(std::string& out, std::uint64_t stations, std::uint64_t radiosure_stations,
                       std::uint64_t seed, Flush flush) {
  out += "{\n";
  append_member(out, 1, "version", "3.1.0", false);
  append_member(out, 1, "lastUpdate", "2022-03-06T21:14:05Z", false);
  append_member(out, 1, "lastFullUpdate", "2022-03-01T03:00:00Z", false);
  append_indent(out, 1);
  // Leaves before the Radio Sure! names are built, since no title is needed.
  if (stations == 0) {
    out += "\"stations\": []\n}\n";
    return;
  }
  out += "\"stations\": [\n";
  // Uses the same seed as the Radio Sure! list; with another seed or line count the shared titles
  // would come from a list other than the one written.
  const RadioSureNames radiosure(radiosure_stations, seed);
  for (std::uint64_t index = 0; index < stations; ++index) {
    append_station(out, index, radiosure, seed);
    out += index + 1 < stations ? ",\n" : "\n";
    flush(out);
  }
  append_indent(out, 1);
  out += "]\n}\n";
}

}  // namespace

void write_default_list(std::ostream& out, std::uint64_t stations,
                        std::uint64_t radiosure_stations, std::uint64_t seed) {
  std::string block;
  block.reserve(1 << 21);
  // Called after each entry but writes only once 1 MiB has gathered, which keeps the number of
  // stream writes low.
  auto flush = [&out](std::string& pending) {
    if (pending.size() < (1 << 20)) return;
    out.write(pending.data(), static_cast<std::streamsize>(pending.size()));
    pending.clear();
  };
  make_default_list(block, stations, radiosure_stations, seed, flush);
  // The closing brackets are appended after the last flush, so this write is needed even if the
  // block was just emptied.
  out.write(block.data(), static_cast<std::streamsize>(block.size()));
}

std::string default_list_text(std::uint64_t stations, std::uint64_t radiosure_stations,
                              std::uint64_t seed) {
  std::string text;
  text.reserve(stations * 450);
  // The flush does nothing, so the whole document stays in text.
  make_default_list(text, stations, radiosure_stations, seed, [](std::string&) {});
  return text;
}

// ---------------------------------------------------------------- samples

namespace {

// One generator runs through all items, so a larger count with the same seed begins with the same
// items. Unlike a list line, an item cannot be made without making those before it.
template <typename Make>
std::vector<std::string> sample(std::size_t count, std::uint64_t seed, Make make) {
  Rng rng(seed);
  std::vector<std::string> items;
  items.reserve(count);
  for (std::size_t i = 0; i < count; ++i) items.push_back(make(rng));
  return items;
}

}  // namespace

std::vector<std::string> stream_addresses(std::size_t count, std::uint64_t seed, bool typical) {
  return sample(count, seed, [typical](Rng& rng) { return stream_address(rng, typical); });
}

// "-" is replaced after the draw and the item is kept, so the result has exactly count entries,
// about a fifth of them empty.
std::vector<std::string> web_texts(std::size_t count, std::uint64_t seed) {
  return sample(count, seed, [](Rng& rng) {
    std::string text = web_text(rng);
    return text == "-" ? std::string() : text;
  });
}

std::vector<std::string> station_names(std::size_t count, std::uint64_t seed) {
  return sample(count, seed, [](Rng& rng) { return draw_name(rng).name; });
}

std::vector<std::string> genres(std::size_t count, std::uint64_t seed) {
  return sample(count, seed, [](Rng& rng) {
    std::string text = genre(rng);
    return text == "-" ? std::string() : text;
  });
}

std::vector<std::string> nations(std::size_t count, std::uint64_t seed) {
  return sample(count, seed, [](Rng& rng) {
    std::string text = nation(rng);
    return text == "-" ? std::string() : text;
  });
}

}  // namespace gen
