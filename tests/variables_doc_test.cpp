// docs/variables.md against the modules: every simulator variable a gauge
// binds or looks up, every named variable, key event, failure key and help
// number it uses, as the host sees them while it drives every gauge through
// every mouse area in every on/off state of its variables, must be a row of
// the page's table naming that gauge, and every row must be seen.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/host.h"
#include "tests/support/module_path.h"
#include "tests/support/scratch_directory.h"

namespace variables_doc_test {

namespace fs = std::filesystem;


// (kind, number) -> the gauges, by module file name without its extension.
using Uses = std::map<std::pair<std::string, std::string>, std::set<std::string>>;

using host::Hex;

// Reads the host's log of one action for the variables and names it used.
void NoteCalls(const std::vector<std::string>& calls, const std::string& gauge, Uses& uses) {
  for (const std::string& call : calls) {
    auto argument = [&](size_t from) { return call.substr(from, call.find_first_of(",)", from) - from); };
    if (call.rfind("InitializeVariable(", 0) == 0) uses[{"variable", argument(19)}].insert(gauge);
    if (call.rfind("LookupVariable(", 0) == 0) uses[{"variable", argument(15)}].insert(gauge);
    if (size_t quote = call.find('"'); quote != std::string::npos && call.find("NamedVariable(") != std::string::npos)
      uses[{"named variable", call.substr(quote, call.rfind('"') - quote + 1)}].insert(gauge);
  }
}

struct Driven {
  std::string gauge;
  host::Module* module;
  std::set<uint32_t> tokens;
};

Uses Observe() {
  Uses uses;
  host::Host host;
  std::vector<Driven> gauges;
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(testing_support::ModuleDir()))
    if (entry.path().extension() == host::kModuleSuffix) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    host::Module* m = nullptr;
    try {
      m = &host.Load(file.string());
    } catch (const host::HostError&) {
      continue;  // not a gauge module (the native build's shim)
    }
    gauges.push_back({file.stem().string(), m, {}});
  }
  auto note = [&](Driven& g, const std::function<void()>& action) {
    size_t events = host.key_events().size();
    NoteCalls(host.CallsDuring(action), g.gauge, uses);
    for (size_t i = events; i < host.key_events().size(); ++i)
      uses[{"key event", Hex(host.key_events()[i].event)}].insert(g.gauge);
  };
  for (Driven& g : gauges) note(g, [&] { g.module->Start(); });
  // Once every gauge is installed, those that bind another's named variable
  // find it.
  for (Driven& g : gauges) note(g, [&] { g.module->Initialize(); g.module->Frames(2); });

  // What the records say.
  for (Driven& g : gauges) {
    for (const host::Element* e : g.module->elements()) {
      std::vector<uint32_t> tokens;
      if (e->kind() == frame::kNeedle) tokens = {e->needle()->source.token};
      if (e->kind() == frame::kIcon) tokens = {e->icon()->source.token};
      if (e->kind() == frame::kString)
        for (const frame::ModuleVariable& v : e->string()->source) tokens.push_back(v.token);
      for (uint32_t t : tokens)
        if (t) uses[{"variable", Hex(t)}].insert(g.gauge);
      for (const frame::FailureRecord* f = e->record->failures; f && f->key; ++f)
        uses[{"failure", std::to_string(f->key)}].insert(g.gauge);
    }
    for (const host::Area& a : g.module->areas()) {
      if (a.record->help) uses[{"help", Hex(a.record->help)}].insert(g.gauge);
      if (a.record->key_event) uses[{"key event", Hex(a.record->key_event)}].insert(g.gauge);
    }
    for (const auto& [use, who] : uses)
      if (use.first == "variable" && who.count(g.gauge)) g.tokens.insert(uint32_t(std::stoul(use.second, nullptr, 16)));
  }

  // Key events the gauges' own code sends depend on their variables and on
  // what was clicked before (a button's state, the crank's notch): each
  // gauge, in each on/off state of its variables, gets every area of every
  // gauge clicked once and twice, then each of its own areas once.
  struct Target { Driven* g; int x, y; };
  std::vector<Target> targets;
  for (Driven& g : gauges)
    for (const host::Area& a : g.module->areas())
      if (a.record->kind == frame::kAreaChild && a.width > 0 && a.height > 0)
        targets.push_back({&g, a.x + a.width / 2, a.y + a.height / 2});
  for (Driven& g : gauges) {
    std::vector<uint32_t> tokens(g.tokens.begin(), g.tokens.end());
    tokens.erase(std::remove(tokens.begin(), tokens.end(), host::Host::kEngineRecordToken), tokens.end());
    std::vector<std::set<uint32_t>> states;  // the tokens set to 1
    if (tokens.size() <= 5) {
      for (uint32_t bits = 0; bits < (1u << tokens.size()); ++bits) {
        states.emplace_back();
        for (size_t i = 0; i < tokens.size(); ++i)
          if (bits >> i & 1) states.back().insert(tokens[i]);
      }
    } else {
      states.push_back({});
      states.push_back({tokens.begin(), tokens.end()});
      for (uint32_t t : tokens) states.push_back({t});
    }
    for (const std::set<uint32_t>& on : states) {
      for (uint32_t t : tokens) host.SetNumber(t, on.count(t) ? 1.0 : 0.0);
      for (const Target& first : targets) {
        for (int times = 1; times <= 2; ++times) {
          for (int i = 0; i < times; ++i) note(*first.g, [&] { first.g->module->Click(first.x, first.y); });
          note(g, [&] { g.module->Frames(1); });
          for (const Target& t : targets)
            if (t.g == &g) note(g, [&] { g.module->Click(t.x, t.y); g.module->Frames(1); });
        }
      }
    }
  }
  return uses;
}

// The rows of the page's table: | kind | number | gauges | meaning |
Uses ReadTable(const fs::path& path, std::vector<std::string>& problems) {
  Uses rows;
  std::ifstream in(path);
  const std::set<std::string> kinds = {"variable", "named variable", "key event", "failure", "help"};
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("| ", 0) != 0) continue;
    std::vector<std::string> cells;
    std::istringstream parts(line.substr(1));
    for (std::string cell; std::getline(parts, cell, '|');) {
      cell.erase(std::remove(cell.begin(), cell.end(), '`'), cell.end());
      cell.erase(0, cell.find_first_not_of(' '));
      cell.erase(cell.find_last_not_of(' ') + 1);
      cells.push_back(cell);
    }
    if (cells.empty() || !kinds.count(cells[0])) continue;
    if (cells.size() < 4 || cells[3].empty()) {
      problems.push_back("a row without its meaning: " + line);
      continue;
    }
    auto& who = rows[{cells[0], cells[1]}];
    std::istringstream names(cells[2]);
    for (std::string name; std::getline(names, name, ',');) {
      name.erase(0, name.find_first_not_of(' '));
      who.insert(name);
    }
  }
  return rows;
}

std::string Describe(const std::pair<std::string, std::string>& use, const std::set<std::string>& who) {
  std::string text = "| " + use.first + " | `" + use.second + "` |";
  for (const std::string& g : who) text += " " + g + (g == *who.rbegin() ? " |" : ",");
  return text;
}

TEST(VariablesDoc, ListsExactlyWhatTheGaugesUse) {
  testing_support::ScratchDirectory scratch("variables_doc_");  // the boost gauge reads and writes files
  const Uses seen = Observe();
  std::vector<std::string> problems;
  const Uses table = ReadTable(testing_support::SourcePath("docs/variables.md"), problems);
  for (const auto& [use, who] : seen) {
    auto row = table.find(use);
    if (row == table.end() || row->second != who) problems.push_back("the modules use: " + Describe(use, who));
  }
  for (const auto& [use, who] : table)
    if (!seen.count(use)) problems.push_back("no module uses: " + Describe(use, who));
  std::string all;
  for (const std::string& p : problems) all += p + "\n";
  EXPECT_TRUE(problems.empty()) << all;
}

}  // namespace variables_doc_test
