// Build step: reads component headers and writes a source file of what their comments say,
// for `hollowmere describe`: each class's summary (the comment just above the class, else
// the header's opening comment), its base class, and what `look` shows of it (the comment
// just above its Describe override). A Describe override without that comment stops the
// build, so the reference never says less than the code does.
//   header_notes OUTPUT.cpp ROOT HEADER...   (headers named from ROOT in the output)
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Note {
  std::string type, base, summary, look, header;
};

std::string Trim(const std::string& s) {
  const auto a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
}

// The text of a `//` line, or nullopt-like empty flag when the line is no comment.
bool CommentText(const std::string& line, std::string& text) {
  const std::string t = Trim(line);
  if (!t.starts_with("//")) return false;
  text = Trim(t.substr(2));
  return true;
}

std::string Join(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) {
    if (p.empty()) continue;
    out += (out.empty() ? "" : " ") + p;
  }
  return out;
}

// The comment block that ends on the line before `index`.
std::string CommentAbove(const std::vector<std::string>& lines, std::size_t index) {
  std::vector<std::string> block;
  for (std::size_t i = index; i > 0; --i) {
    std::string text;
    if (!CommentText(lines[i - 1], text)) break;
    block.insert(block.begin(), text);
  }
  return Join(block);
}

std::string Literal(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: header_notes OUTPUT.cpp ROOT HEADER...\n";
    return 2;
  }
  const std::filesystem::path root = argv[2];
  const std::regex classLine(R"(^(?:class|struct)\s+(\w+)(?:\s+final)?\s*(?::\s*public\s+(?:\w+::)*(\w+))?[^;]*$)");
  std::vector<Note> notes;
  bool faulty = false;
  for (int a = 3; a < argc; ++a) {
    std::ifstream in(argv[a]);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::vector<std::string> opening;
    for (const auto& line : lines) {
      std::string text;
      if (!CommentText(line, text)) break;
      opening.push_back(text);
    }
    const std::string header = std::filesystem::relative(argv[a], root).generic_string();
    Note* open = nullptr;  // the class whose body is being read
    for (std::size_t i = 0; i < lines.size(); ++i) {
      std::smatch m;
      if (std::regex_match(lines[i], m, classLine)) {
        std::string summary = CommentAbove(lines, i);
        notes.push_back({m[1], m[2], summary.empty() ? Join(opening) : summary, {}, header});
        open = &notes.back();
      } else if (lines[i].starts_with("};")) {
        open = nullptr;
      } else if (open && lines[i].find("Describe() const override") != std::string::npos) {
        open->look = CommentAbove(lines, i);
        if (open->look.empty()) {
          std::cerr << argv[a] << ":" << i + 1 << ": " << open->type
                    << "::Describe needs a comment above it saying what `look` shows\n";
          faulty = true;
        }
      }
    }
  }
  if (faulty) return 1;
  std::ostringstream out;
  out << "// Made by app/notes/header_notes.cpp from the headers' comments; not for editing.\n"
      << "#include \"HeaderNotes.h\"\n\nnamespace hollowmere {\n\nconst std::vector<HeaderNote>& HeaderNotes() {\n"
      << "  static const std::vector<HeaderNote> notes = {\n";
  for (const Note& n : notes)
    out << "      {" << Literal(n.type) << ", " << Literal(n.base) << ", " << Literal(n.summary) << ", "
        << Literal(n.look) << ", " << Literal(n.header) << "},\n";
  out << "  };\n  return notes;\n}\n\n}  // namespace hollowmere\n";
  // Written only when it changed, so that an edit elsewhere in a header rebuilds nothing more.
  std::ifstream old(argv[1]);
  std::stringstream was;
  was << old.rdbuf();
  if (was.str() != out.str()) std::ofstream(argv[1]) << out.str();
  return 0;
}
