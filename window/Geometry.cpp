// Opening and closing the window: its place comes back from the four geometry
// files (or it is centred at 1020 x 700 on the main screen), the site's home
// page loads, and at closing the place is saved and the program ends.

#include "framework/Files.h"
#include "framework/Report.h"
#include "framework/Result.h"
#include "framework/Values.h"
#include "window/GeometryFiles.h"
#include "window/Window1.h"

namespace tambourin {
namespace {

constexpr int32_t kDefaultWidth = 1020;
constexpr int32_t kDefaultHeight = 700;

// What can be wrong with a stored set. A set that cannot be read as a whole is
// no error for the user: the window falls back to its defaults, and one line
// says which file kept it from coming back.
enum class Damage {
  NoPreferencesFolder,
  NotAFileName,
  TopCannotBeOpened,
  CannotBeRead,
  TooLong,
  Empty,
  SignWithoutDigits,
  NotAWholeNumber,
  TooLarge,
};

struct DamagedFile {
  std::string fileName;
  Damage damage;
};

const char* Words(Damage damage) {
  switch (damage) {
    case Damage::NoPreferencesFolder: return "has no preferences folder to live in";
    case Damage::NotAFileName: return "is not a usable file name";
    case Damage::TopCannotBeOpened: return "exists but is not a plain file or cannot be opened";
    case Damage::CannotBeRead: return "is missing, is not a plain file or cannot be read";
    case Damage::TooLong: return "is longer than any saved value";
    case Damage::Empty: return "is empty";
    case Damage::SignWithoutDigits: return "holds a sign without digits";
    case Damage::NotAWholeNumber: return "holds something other than a whole number";
    case Damage::TooLarge: return "holds a number too large for a window";
  }
  return "is damaged";
}

std::shared_ptr<class Window1> MainWindow() {
  std::shared_ptr<class Window1> window = tambourin::Window1();
  if (!window) throw fw::NilObjectException("there is no main window");
  return window;
}

fw::Result<fw::FolderItemPtr, Damage> GeometryFile(const std::string& name) {
  fw::FolderItemPtr preferences = fw::SpecialFolder::Preferences();
  if (!preferences) return fw::Fail(Damage::NoPreferencesFolder);
  fw::FolderItemPtr item = preferences->Child(name);
  if (!item) return fw::Fail(Damage::NotAFileName);
  return item;
}

// Opens a geometry file for reading no more than the longest value that can be
// in it, and one byte more.
std::shared_ptr<fw::TextInputStream> OpenValue(const fw::FolderItemPtr& item) {
  return item->OpenAsTextFile(kLongestGeometryValue);
}

fw::Result<int32_t, Damage> ReadValue(const std::shared_ptr<fw::TextInputStream>& stream) {
  if (!stream) return fw::Fail(Damage::CannotBeRead);
  const std::string text = stream->ReadAll(nullptr);
  stream->Close();
  if (stream->Truncated()) return fw::Fail(Damage::TooLong);
  fw::Result<int32_t, GeometryTextProblem> value = ReadGeometryValue(text);
  if (!value) {
    switch (value.Error()) {
      case GeometryTextProblem::Empty: return fw::Fail(Damage::Empty);
      case GeometryTextProblem::SignWithoutDigits: return fw::Fail(Damage::SignWithoutDigits);
      case GeometryTextProblem::NotAWholeNumber: return fw::Fail(Damage::NotAWholeNumber);
      case GeometryTextProblem::TooLarge: return fw::Fail(Damage::TooLarge);
    }
  }
  return fw::DoubleToInt32(fw::CDbl(text));
}

// The site's host, as the hidden field holds it from the window's opening on.
std::string HostOf(const fw::Window& window) {
  return ControlOn<fw::TextField>(window, "TextField1").Text();
}

// Puts the window where the stored set says, each value set as soon as its
// file has been read: top, left, height, width. Answers whether a set was
// there, or which file kept it from coming back whole.
fw::Result<bool, DamagedFile> RestoreSavedPlace(const fw::Window& window) {
  const std::string topName = HostOf(window) + kTopSuffix;
  fw::Result<fw::FolderItemPtr, Damage> top = GeometryFile(topName);
  if (!top) return fw::Fail(DamagedFile{topName, top.Error()});
  // Opened before the existence test, as the set's first file.
  std::shared_ptr<fw::TextInputStream> stream = OpenValue(*top);
  if (!(*top)->Exists()) return false;
  if (!stream) return fw::Fail(DamagedFile{topName, Damage::TopCannotBeOpened});
  fw::Result<int32_t, Damage> topValue = ReadValue(stream);
  if (!topValue) return fw::Fail(DamagedFile{topName, topValue.Error()});
  MainWindow()->SetTop(*topValue);
  struct Entry {
    const char* suffix;
    void (fw::Window::*set)(int32_t);
  };
  for (const Entry& e : {Entry{kLeftSuffix, &fw::Window::SetLeft},
                         Entry{kHeightSuffix, &fw::Window::SetHeight},
                         Entry{kWidthSuffix, &fw::Window::SetWidth}}) {
    const std::string name = HostOf(window) + e.suffix;
    fw::Result<fw::FolderItemPtr, Damage> item = GeometryFile(name);
    if (!item) return fw::Fail(DamagedFile{name, item.Error()});
    fw::Result<int32_t, Damage> value = ReadValue(OpenValue(*item));
    if (!value) return fw::Fail(DamagedFile{name, value.Error()});
    ((*MainWindow()).*e.set)(*value);
  }
  return true;
}

}  // namespace

fw::Result<int32_t, GeometryTextProblem> ReadGeometryValue(const std::string& text) {
  std::size_t at = 0;
  if (!text.empty() && text[0] == '-') at = 1;
  if (at == text.size()) {
    return fw::Fail(text.empty() ? GeometryTextProblem::Empty
                                 : GeometryTextProblem::SignWithoutDigits);
  }
  int64_t value = 0;
  for (std::size_t i = at; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return fw::Fail(GeometryTextProblem::NotAWholeNumber);
    value = value * 10 + (c - '0');
    if (value > int64_t{2147483648}) return fw::Fail(GeometryTextProblem::TooLarge);
  }
  if (at == 1) value = -value;
  if (value > 2147483647) return fw::Fail(GeometryTextProblem::TooLarge);
  return static_cast<int32_t>(value);
}

void Window1::Event_Open() {
  Find<fw::TextField>("TextField1").SetText(HomeHost);

  const fw::Result<bool, DamagedFile> saved = RestoreSavedPlace(*this);
  const bool restored = saved && *saved;
  if (!saved) {
    fw::Report(saved.Error().fileName + " " + Words(saved.Error().damage) +
               "; the window opens at its default place");
  }

  if (!restored) {
    std::shared_ptr<class Window1> window = MainWindow();
    window->SetWidth(kDefaultWidth);
    window->SetHeight(kDefaultHeight);
    std::shared_ptr<fw::ScreenInfo> screen = fw::Screen(0);
    if (screen) {
      window->SetLeft(fw::DoubleToInt32(static_cast<double>(screen->Width()) / 2.0 -
                                        static_cast<double>(window->Width()) / 2.0));
      window->SetTop(fw::DoubleToInt32(static_cast<double>(screen->Height()) / 2.0 -
                                       static_cast<double>(window->Height()) / 2.0));
    } else {
      fw::Report("no screen to centre the window on");
    }
  }

  Find<fw::HTMLViewer>("HTMLViewer1").LoadURL(std::string("http://") + HomeHost);
}

void Window1::Event_Close() {
  std::shared_ptr<class Window1> window = MainWindow();
  const int32_t top = window->Top();
  const int32_t left = window->Left();
  const int32_t height = window->Height();
  const int32_t width = window->Width();

  struct Entry {
    const char* suffix;
    int32_t value;
  };
  // All four new files are written before any old one is replaced; the batch
  // then puts them in place one after another. A kill while they are written
  // leaves the old set whole (and temporaries that the next save removes).
  fw::FileBatch save;
  // Files that cannot be created share one cause as a rule (the folder is
  // gone, read-only or below a file): they are named together on one line.
  std::string notCreated;
  for (const Entry& e : {Entry{kTopSuffix, top}, Entry{kLeftSuffix, left},
                         Entry{kHeightSuffix, height}, Entry{kWidthSuffix, width}}) {
    // A file that cannot be written is reported and the others are still
    // written: closing the window always ends the program.
    const std::string name = Find<fw::TextField>("TextField1").Text() + e.suffix;
    fw::FolderItemPtr preferences = fw::SpecialFolder::Preferences();
    fw::FolderItemPtr item = preferences ? preferences->Child(name) : nullptr;
    std::shared_ptr<fw::TextOutputStream> out = item ? item->CreateTextFile(save) : nullptr;
    if (!out) {
      notCreated += (notCreated.empty() ? "" : ", ") + name;
      continue;
    }
    out->Write(fw::Str(e.value));
    out->Close();
  }
  if (!notCreated.empty()) {
    const fw::FolderItemPtr preferences = fw::SpecialFolder::Preferences();
    const std::string folder = preferences ? preferences->NativePath() : "no preferences folder";
    fw::Report("could not save the window's place: " + notCreated + " cannot be created in " +
               folder);
  }
  save.Commit();

  fw::Quit(0);
}

}  // namespace tambourin
