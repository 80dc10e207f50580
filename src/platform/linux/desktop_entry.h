#pragma once

// The subset of the freedesktop Desktop Entry format that autostart entries need.

#include <string>
#include <string_view>

namespace qm::platform::desktop_entry {

// Escapes a value of type string: backslash, line feed, tab, carriage return, and a
// leading space, which readers would otherwise strip.
std::string escape_string(std::string_view value);

// Reverses escape_string (\s \n \t \r \\; other escapes are kept as written).
std::string unescape_string(std::string_view value);

// One Exec argument, quoted so that no character of it is taken as a field code, a quote
// or a separator: the result is meant to go through escape_string like any Exec value.
std::string quote_exec_argument(std::string_view argument);

// A complete application entry that starts `executable_path` with no arguments.
std::string application_entry(std::string_view name, std::string_view executable_path, bool hidden);

// The keys of the [Desktop Entry] group that the autostart list reads.
struct EntrySummary {
  bool has_name = false;
  std::string name;  // unescaped, otherwise as written
  bool hidden = false;
};

EntrySummary read_entry(std::string_view file_text);

}  // namespace qm::platform::desktop_entry
