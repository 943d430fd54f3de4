#include "converter.hpp"

#include "console.hpp"

std::vector<UserStation> convert_stations(std::vector<RadioSureStation> stations) {
  console::out("convert struct to struct...\n");
  (void)stations;
  return {};
}
