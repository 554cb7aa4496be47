/*
 * Keeps one process-wide RuntimeState holding the class-record table, the application object, the
 * quit code, the failure flag and the dispatch depth. Class records are registered parents first
 * and looked up by name. A run goes RuntimeInit, RuntimeRun (the backend's loop, until Quit) and
 * RuntimeExit, which turns the quit code and failure flag into an exit status. DispatchScope
 * counts nested event dispatches, so the backend hears EventDispatched once, when the outermost
 * dispatch ends.
 */
#include "framework/Runtime.h"

#include <cstdio>
#include <typeinfo>

#include "framework/Backend.h"
#include "framework/Controls.h"
#include "framework/Errors.h"
#include "framework/PluginEntries.h"
#include "framework/Report.h"
#include "framework/Window.h"

namespace fw {
namespace {

// dispatchDepth counts the DispatchScope objects now alive; the backend is told only when it drops
// back to zero.
struct RuntimeState {
  std::vector<std::unique_ptr<ClassRecord>> classes;
  std::shared_ptr<Application> app;
  int32_t quitCode = 0;
  bool quitRequested = false;
  bool failed = false;
  int dispatchDepth = 0;
};

RuntimeState& State() {
  static RuntimeState state;
  return state;
}

// Indexed by the WindowEvent value, so these names must stay in the enum's order.
constexpr std::array<const char*, kWindowEventCount> kWindowEventNames = {
    "Layout", "CreateControls", "AddMenuHandlers", "SetupBindings", "Open", "Close",
    "CancelClose", "KeyDown", "KeyUp", "MouseMove", "MouseEnter", "MouseExit", "Paint",
    "MouseDown", "MouseDrag", "MouseUp", "EnableMenuItems", "Resized", "Resizing", "Moved",
    "DropObject", "Activate", "Deactivate", "Minimize", "Maximize", "Restore", "MouseWheel",
    "ConstructContextualMenu", "ContextualMenuAction", "DragEnter", "DragExit", "DragOver",
    "ContentsChanged",
};

}  // namespace

const char* WindowEventName(WindowEvent event) {
  return kWindowEventNames.at(static_cast<std::size_t>(event));
}

void InitializeFrameworkClasses() {
  // Parents first; the order is fixed so that every run builds the same table.
  static const std::vector<std::pair<const char*, const char*>> kClasses = {
      {"Object", ""},
      {"RuntimeException", "Object"},
      {"NilObjectException", "RuntimeException"},
      {"IOException", "RuntimeException"},
      {"Application", "Object"},
      {"Window", "Object"},
      {"RectControl", "Object"},
      {"TextField", "RectControl"},
      {"PushButton", "RectControl"},
      {"BevelButton", "RectControl"},
      {"ImageWell", "RectControl"},
      {"Separator", "RectControl"},
      {"HTMLViewer", "RectControl"},
      {"Picture", "Object"},
      {"FolderItem", "Object"},
      {"SpecialFolder", "Object"},
      {"TextInputStream", "Object"},
      {"TextOutputStream", "Object"},
      {"Screen", "Object"},
  };
  // Names already registered are skipped, so a second call does not make RegisterClassRecord throw
  // on a duplicate.
  for (const auto& [name, parent] : kClasses) {
    if (FindClassRecord(name) == nullptr) RegisterClassRecord({name, parent, {}});
  }
}

void RegisterClassRecord(ClassRecord record) {
  if (record.name.empty()) throw RuntimeException("a class record needs a name");
  if (FindClassRecord(record.name) != nullptr) {
    throw RuntimeException("class \"" + record.name + "\" is registered twice");
  }
  // Registering "TextField" before "RectControl" throws here; this keeps ClassRecords() ordered
  // parents before children.
  if (!record.parent.empty() && FindClassRecord(record.parent) == nullptr) {
    throw RuntimeException("class \"" + record.name + "\" names parent \"" + record.parent +
                           "\", which is not registered yet");
  }
  State().classes.push_back(std::make_unique<ClassRecord>(std::move(record)));
}

const ClassRecord* FindClassRecord(const std::string& name) {
  for (const auto& record : State().classes) {
    if (record->name == name) return record.get();
  }
  return nullptr;
}

const std::vector<std::unique_ptr<ClassRecord>>& ClassRecords() { return State().classes; }

// Class records and the application object are left as they are; only the quit and failure state
// starts over.
void RuntimeInit() {
  RuntimeState& state = State();
  state.quitCode = 0;
  state.quitRequested = false;
  state.failed = false;
  OfferComponentEntries();
}

void RunFrameworkInitialization(const std::function<void()>& startup) {
  if (startup) startup();
}

void RuntimeInitExternalClasses() {
  // The framework's classes are all built in; nothing is loaded from outside.
}

void RuntimeRegisterAppObject(std::shared_ptr<Application> app) {
  if (!app) throw NilObjectException("the application object is nil");
  State().app = std::move(app);
}

std::shared_ptr<Application> TheApplication() { return State().app; }

void RuntimeRun() {
  // A Quit that came before the loop started ends the run without entering it.
  if (State().quitRequested) return;
  TheBackend().RunLoop();
}

void Quit(int32_t code) {
  RuntimeState& state = State();
  state.quitCode = code;
  state.quitRequested = true;
  TheBackend().QuitLoop();
}

void UnhandledException(std::exception_ptr error) {
  ReportException(error);
  State().failed = true;
}

// Afterwards FindClassRecord finds nothing until InitializeFrameworkClasses runs again.
void ReleaseModuleState() {
  ReleaseWindowList();
  ClearPluginEntrypoints();
  State().classes.clear();
}

// Failure wins over the quit code: Quit(3) followed by an unhandled exception gives 1.
int32_t RuntimeExit() {
  RuntimeState& state = State();
  state.app.reset();
  if (state.failed) return 1;
  return state.quitCode;
}

void ReportException(std::exception_ptr error) noexcept {
  if (!error) return;
  try {
    // Rethrowing recovers the exception's type; RuntimeException is tried first so its ClassName
    // is used, and typeid names of other exceptions are implementation-defined.
    std::rethrow_exception(error);
  } catch (const RuntimeException& e) {
    Report(std::string("unhandled ") + e.ClassName() + ": " + e.what());
  } catch (const std::exception& e) {
    Report(std::string("unhandled ") + typeid(e).name() + ": " + e.what());
  } catch (...) {
    Report("unhandled exception of unknown type");
  }
}

DispatchScope::DispatchScope() { ++State().dispatchDepth; }

DispatchScope::~DispatchScope() {
  // Only the outermost scope notifies: at depth 2, ending the inner scope drops the count to 1 and
  // says nothing. Exceptions from the backend are reported here, since a destructor must not
  // throw.
  if (--State().dispatchDepth == 0) {
    try {
      TheBackend().EventDispatched();
    } catch (...) {
      ReportException(std::current_exception());
    }
  }
}

}  // namespace fw
