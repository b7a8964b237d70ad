// Build step over the component headers, in one of two modes.
//
// Notes: writes a source file of what their comments say, for `hollowmere describe`: each
// class's summary (the comment just above the class, else the header's opening comment), its
// base class, and what `look` shows of it (the comment just above its Describe override). A
// Describe override without that comment stops the build, so the reference never says less
// than the code does.
//   header_notes OUTPUT.cpp ROOT HEADER...   (headers named from ROOT in the output)
//
// Registration: for each header, a source that registers the types its `HM_COMPONENT(T)`
// lines mark (empty when it marks none), with the includes of the source beside the
// header but the engine's and the scene library's, so that changing a header rebuilds
// its own registration alone; and List.cpp, whose FUNCTION calls every one of them.
//   header_notes --register OUTDIR FUNCTION ROOT HEADER...   (headers included from ROOT)
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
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

// Writes `text` to `file` only when it differs, so that a build step that changed nothing
// rebuilds nothing after it.
void WriteIfChanged(const std::filesystem::path& file, const std::string& text) {
  std::ifstream old(file);
  std::stringstream was;
  was << old.rdbuf();
  if (was.str() == text) return;
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file) << text;
}

struct Marked {
  std::string header;                 // as included: "media/Camera.h"
  std::string function;               // "header_media_Camera"
  std::vector<std::string> types;     // qualified: "hm::Camera"
};

int Register(const std::filesystem::path& outdir, const std::string& function, const std::filesystem::path& root,
             const std::vector<std::string>& headers) {
  const std::regex mark(R"(^HM_COMPONENT\((\w+)\);?\s*$)");
  const std::regex open(R"(^namespace ([\w:]+) \{)");
  std::vector<Marked> marked;
  for (const std::string& file : headers) {
    std::ifstream in(file);
    Marked m;
    m.function = "header_";
    m.header = std::filesystem::relative(file, root).generic_string();
    for (char c : m.header.substr(0, m.header.size() - 2)) m.function += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    // The namespaces open at a line, each with the brace depth inside it.
    std::vector<std::pair<std::string, int>> spaces;
    int depth = 0;
    for (std::string line; std::getline(in, line);) {
      std::smatch found;
      const bool opens = std::regex_search(line, found, open);
      if (opens) spaces.emplace_back(found[1], depth + 1);
      if (!opens && std::regex_match(line, found, mark)) {
        std::string qualified;
        for (const auto& s : spaces) qualified += s.first + "::";
        m.types.push_back(qualified + std::string(found[1]));
      }
      // Braces outside comments and quotes; a namespace ends where its depth does.
      const std::string code = line.substr(0, line.find("//"));
      bool quoted = false;
      for (std::size_t i = 0; i < code.size(); ++i) {
        if (code[i] == '\\') ++i;
        else if (code[i] == '"' || code[i] == '\'') quoted = !quoted;
        else if (!quoted && code[i] == '{') ++depth;
        else if (!quoted && code[i] == '}') --depth;
      }
      while (!spaces.empty() && depth < spaces.back().second) spaces.pop_back();
    }
    std::string text = "// Made by app/notes/header_notes.cpp from " + m.header + "; not for editing.\n";
    if (!m.types.empty()) {
      text += "#include \"" + m.header + "\"\n";
      // A header may only declare the types its fields refer to; their codecs need them whole,
      // as the type's own source has them: that source's includes come along. Those of the
      // engine and the scene library stay behind: no field refers to a type only they
      // define (the registry's own header brings what it needs), and the engine's header
      // would make every registration wait on it.
      std::filesystem::path source = file;
      std::ifstream sourceText(source.replace_extension(".cpp"));
      for (std::string line; std::getline(sourceText, line);) {
        if (!line.starts_with("#include \"") || line.find('"', 10) == std::string::npos) continue;
        std::string included = line.substr(10, line.find('"', 10) - 10);
        if (included.starts_with("core/") || included.starts_with("scene/")) continue;
        // One beside the source is named from ROOT here, as the header is.
        if (const auto beside = std::filesystem::path(file).parent_path() / included; std::filesystem::exists(beside))
          included = std::filesystem::relative(beside, root).generic_string();
        if (included != m.header) text += "#include \"" + included + "\"\n";
      }
      text += "#include \"scene/Register.h\"\n\nnamespace hm::registered {\n\nvoid " + m.function +
              "(ComponentRegistry& registry) {\n";
      for (const auto& t : m.types)
        text += "  RegisterComponent<::" + t + ">(registry, \"" + t.substr(t.rfind(':') + 1) + "\");\n";
      text += "}\n\n}  // namespace hm::registered\n";
      marked.push_back(m);
    }
    WriteIfChanged(outdir / (m.header.substr(0, m.header.size() - 2) + ".cpp"), text);
  }
  const std::size_t split = function.rfind("::");
  std::string list = "// Made by app/notes/header_notes.cpp: every HM_COMPONENT the headers mark; not for editing.\n"
                     "#include \"scene/Registry.h\"\n\nnamespace hm::registered {\n";
  for (const Marked& m : marked) list += "void " + m.function + "(ComponentRegistry& registry);  // " + m.header + "\n";
  list += "}  // namespace hm::registered\n\nnamespace " + function.substr(0, split) + " {\n\nvoid " +
          function.substr(split + 2) + "(::hm::ComponentRegistry& registry) {\n";
  for (const Marked& m : marked) list += "  ::hm::registered::" + m.function + "(registry);\n";
  list += "}\n\n}  // namespace " + function.substr(0, split) + "\n";
  WriteIfChanged(outdir / "List.cpp", list);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 5 && std::string_view(argv[1]) == "--register")
    return Register(argv[2], argv[3], argv[4], std::vector<std::string>(argv + 5, argv + argc));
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
  WriteIfChanged(argv[1], out.str());
  return 0;
}
