/*
 * Writes and reads the parts of a desktop entry that the autostart list uses. application_entry
 * builds the text from a name and an executable path: it quotes the path as one Exec argument,
 * then escapes it like any string value. read_entry scans the lines of the [Desktop Entry] group
 * for Name and Hidden, and undoes that escaping on Name. Comments, lines outside that group and
 * lines without '=' are skipped.
 */
#include "platform/linux/desktop_entry.h"

namespace qm::platform::desktop_entry {
namespace {

constexpr std::string_view kGroupHeader = "[Desktop Entry]";

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && (is_blank(text.back()) || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

}  // namespace

std::string escape_string(std::string_view value) {
  std::string out;
  out.reserve(value.size() + 8);
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case ' ':
        // Only a leading space is escaped, because readers strip leading blanks; e.g. " x y" comes
        // out as "\sx y".
        out += i == 0 ? "\\s" : " ";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string unescape_string(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    // A backslash that ends the value has nothing after it to escape and is kept as it is.
    if (value[i] != '\\' || i + 1 == value.size()) {
      out += value[i];
      continue;
    }
    const char next = value[++i];
    switch (next) {
      case 's':
        out += ' ';
        break;
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      case 'r':
        out += '\r';
        break;
      case '\\':
        out += '\\';
        break;
      // Unknown escapes keep both characters, so "\q" stays "\q".
      default:
        out += '\\';
        out += next;
    }
  }
  return out;
}

std::string quote_exec_argument(std::string_view argument) {
  std::string out = "\"";
  for (const char c : argument) {
    // Characters special inside a double-quoted Exec argument get a backslash; e.g. a$b becomes
    // "a\$b" here, and escape_string later doubles that backslash in the file.
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    out += c;
    // Field codes are expanded on the whole command line, quoted or not.
    if (c == '%') out += '%';
  }
  out += '"';
  return out;
}

std::string application_entry(std::string_view name, std::string_view executable_path,
                              bool hidden) {
  std::string text;
  text += kGroupHeader;
  text += "\nType=Application\nName=";
  text += escape_string(name);
  text += "\nExec=";
  // Quoting must come before string escaping, so that each backslash added by quoting is itself
  // escaped in the file.
  text += escape_string(quote_exec_argument(executable_path));
  text += hidden ? "\nHidden=true\n" : "\nHidden=false\n";
  return text;
}

EntrySummary read_entry(std::string_view file_text) {
  EntrySummary summary;
  bool in_main_group = false;
  while (!file_text.empty()) {
    const std::size_t end = file_text.find('\n');
    std::string_view line = trim_blanks(file_text.substr(0, end));
    // A last line with no line feed is taken whole, which empties file_text and ends the loop.
    file_text.remove_prefix(end == std::string_view::npos ? file_text.size() : end + 1);

    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      // Any other group header stops reading until a [Desktop Entry] header appears again.
      in_main_group = line == kGroupHeader;
      continue;
    }
    if (!in_main_group) continue;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view key = trim_blanks(line.substr(0, equals));
    const std::string_view value = trim_blanks(line.substr(equals + 1));
    if (key == "Name") {
      summary.has_name = true;
      summary.name = unescape_string(value);
    } else if (key == "Hidden") {
      // Only the exact value "true" hides the entry; "True" or "1" do not. A later Name or Hidden
      // line overrides an earlier one.
      summary.hidden = value == "true";
    }
  }
  return summary;
}

}  // namespace qm::platform::desktop_entry
