#include "storage/links.h"

#include <new>
#include <string>

#include "platform/dos/dos.h"
#include "platform/dos/file_helpers.h"
#include "platform/win/win.h"
#include "storage/home_files.h"
#include "storage/program_state.h"

Link** LinkTable = nullptr;
std::int16_t LinkCount = 0;

namespace {

CountedString BalancingFilePath() {
  return ProgramDir + CurrentSet.balancing_file_name.view();
}

// False from a load that could not read the balancing file until one that could: the empty
// table saved then would take every link of the set.
bool TableStandsForTheFile = true;

}  // namespace

void AllocateLinkTable() {
  LinkTable = static_cast<Link**>(dos::GetMem(MAX_LINKS * sizeof(Link*)));
  for (int position = 1; position <= MAX_LINKS; ++position) {
    void* record = dos::TryGetMem(sizeof(Link));
    if (record == nullptr) {
      win::MessageBox(win::kNoWindow, "Insufficient memory to start application!", "Mirrabel",
                      win::MB_OK);
      dos::EndProgram(0);
    }
    LinkTable[position - 1] = new (record) Link();
  }
  LinkCount = 0;
}

void ReleaseLinkTable() {
  for (int position = 1; position <= MAX_LINKS; ++position) dos::FreeMem(LinkTable[position - 1]);
  dos::FreeMem(LinkTable);
  LinkTable = nullptr;
  LinkCount = 0;
}

bool SetFileUnreadable() {
  // Without a name there is no file, only the home's folder: no set is opened on that.
  return !CurrentSet.balancing_file_name.empty() && FileUnreadable(BalancingFilePath());
}

void ShowSetFileUnreadable(win::HWND owner) {
  std::string text = "The balancing file of the set \"" + std::string(CurrentSet.description) +
                     "\", " + std::string(BalancingFilePath()) +
                     ", is there but cannot be read.\r\rThe set's links cannot be shown, added "
                     "or removed until it can be read; Mirrabel writes nothing over it.";
  win::MessageBox(owner, text.c_str(), "Mirrabel", win::MB_OK | win::MB_ICONSTOP);
}

LoadOutcome LoadLinks() {
  LinkCount = 0;
  CountedString name = BalancingFilePath();
  if (!FileExists(name)) {
    TableStandsForTheFile = !SetFileUnreadable();
    return TableStandsForTheFile ? LoadOutcome::kComplete : LoadOutcome::kUnreadable;
  }
  TableStandsForTheFile = true;

  dos::TextFile file;
  file.OpenForReading(name);
  dos::IoCheck();
  LoadOutcome outcome = LoadOutcome::kComplete;
  // The end test comes only before a link's first line, so a file that ends after a source
  // line gives a last link with an empty destination.
  while (!file.Eof()) {
    if (LinkCount == MAX_LINKS) {
      outcome = LoadOutcome::kCut;
      break;
    }
    ++LinkCount;
    Link& link = LinkAt(LinkCount);
    link.source = file.ReadLine();
    link.destination = file.ReadLine();
    dos::IoCheck();
  }
  file.Close();
  dos::IoCheck();
  return outcome;
}

void SaveLinks() {
  CountedString name = BalancingFilePath();
  if (!TableStandsForTheFile || SetFileUnreadable()) {
    ShowSetFileUnreadable(win::GetActiveWindow());
    return;
  }
  if (LinkCount == 0) {
    DeleteIfExists(name);
    return;
  }
  dos::TextFile file;
  CountedString temp_name = CreateNewVersion(file, name, ProgramDir + kTempFileName);
  for (int position = 1; position <= LinkCount; ++position) {
    file.WriteLine(LinkAt(position).source);
    file.WriteLine(LinkAt(position).destination);
    CheckNewVersion(file, temp_name, name);
  }
  ReplaceWhole(file, temp_name, name);
}

void RemoveLink(int position) {
  --LinkCount;
  // Removing position 2 of 4 copies 3 to 2 and 4 to 3.
  for (int i = position; i <= LinkCount; ++i) LinkAt(i) = LinkAt(i + 1);
  SaveLinks();
}

void AppendLink(const CountedString& source, const CountedString& destination) {
  AppendLinks({Link{source, destination}});
}

void AppendLinks(const std::vector<Link>& links) {
  for (const Link& link : links) LinkAt(++LinkCount) = link;
  SaveLinks();
}
