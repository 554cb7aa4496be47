#include "framework/gtk/PageDialogs.h"

#include <algorithm>
#include <utility>

#include "framework/DialogText.h"
#include "framework/Origins.h"
#include "framework/Report.h"
#include "framework/Values.h"
#include "framework/gtk/Callbacks.h"

namespace fw::gtk {
namespace {

// How much of a page's own text a drawn dialog shows: a page may hand
// megabytes, or thousands of lines, to cover the window with its words.
constexpr std::size_t kMaxPageChars = 1000;
constexpr int kMaxPageLines = 12;
constexpr int kTextWidthChars = 60;

// The page's text as the dialog shows it: valid UTF-8, cut short.
std::string PageText(const char* text) {
  if (text == nullptr) return {};
  gchar* valid = g_utf8_make_valid(text, -1);
  std::string shown = DialogWords(valid, kMaxPageChars, kMaxPageLines);
  g_free(valid);
  return shown;
}

// The site as the user reads it, from an address.
std::string SiteText(const std::string& address) {
  if (std::optional<Origin> origin = OriginOf(address)) return OriginText(*origin);
  return address.empty() ? std::string("a page without an address") : OnOneLine(address);
}

GtkWidget* Label(const std::string& text, bool bold) {
  GtkWidget* label = gtk_label_new(nullptr);
  // Set as plain text: a page's words are never read as markup.
  gtk_label_set_text(GTK_LABEL(label), text.c_str());
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_line_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
  gtk_label_set_max_width_chars(GTK_LABEL(label), kTextWidthChars);
  if (bold) {
    PangoAttrList* attributes = pango_attr_list_new();
    pango_attr_list_insert(attributes, pango_attr_weight_new(PANGO_WEIGHT_BOLD));
    gtk_label_set_attributes(GTK_LABEL(label), attributes);
    pango_attr_list_unref(attributes);
  }
  return label;
}

// The page's own words, set apart in a frame and bounded in height: at most
// kMaxPageLines lines, and never so tall that the box would not fit in the
// view below the toolbar (`room` pixels); longer words scroll.
GtkWidget* PageWords(const std::string& text, int room) {
  GtkWidget* label = Label(text, false);
  gtk_label_set_lines(GTK_LABEL(label), kMaxPageLines);
  gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
  gtk_widget_set_margin_start(label, 6);
  gtk_widget_set_margin_end(label, 6);
  gtk_widget_set_margin_top(label, 4);
  gtk_widget_set_margin_bottom(label, 4);
  PangoFontMetrics* metrics = pango_context_get_metrics(
      gtk_widget_get_pango_context(label), nullptr, nullptr);
  const int lineHeight = PANGO_PIXELS(pango_font_metrics_get_ascent(metrics) +
                                      pango_font_metrics_get_descent(metrics));
  pango_font_metrics_unref(metrics);
  const int tallest = std::max(std::min(kMaxPageLines * lineHeight + 8, room), 2 * lineHeight);
  GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_NEVER,
                                 GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(scrolled), TRUE);
  gtk_scrolled_window_set_max_content_height(GTK_SCROLLED_WINDOW(scrolled), tallest);
  gtk_container_add(GTK_CONTAINER(scrolled), label);
  GtkWidget* frame = gtk_frame_new(nullptr);
  gtk_container_add(GTK_CONTAINER(frame), scrolled);
  return frame;
}

DialogKind KindOf(WebKitScriptDialog* dialog) {
  switch (webkit_script_dialog_get_dialog_type(dialog)) {
    case WEBKIT_SCRIPT_DIALOG_ALERT:
      return DialogKind::Alert;
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
      return DialogKind::Confirm;
    case WEBKIT_SCRIPT_DIALOG_PROMPT:
      return DialogKind::Prompt;
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
      return DialogKind::BeforeUnload;
  }
  return DialogKind::Alert;
}

std::string OriginOfRequest(WebKitAuthenticationRequest* request) {
  WebKitSecurityOrigin* origin = webkit_authentication_request_get_security_origin(request);
  if (origin == nullptr) return {};
  gchar* text = webkit_security_origin_to_string(origin);
  webkit_security_origin_unref(origin);
  std::string address = text != nullptr ? text : "";
  g_free(text);
  return address;
}

}  // namespace

bool IsSeenByUser(WebKitWebView* view) {
  GtkWidget* widget = GTK_WIDGET(view);
  return gtk_widget_is_visible(widget) && gtk_widget_is_toplevel(gtk_widget_get_toplevel(widget));
}

// --- The box drawn for one dialog --------------------------------------------------

// A non-modal popover over the top of the view: the rest of the window, the
// toolbar above all, keeps its clicks. It holds the engine's dialog or login
// request until it is answered, and answers it as dismissed when it is taken
// down unanswered.
class PageDialogs::Drawn {
 public:
  Drawn(PageDialogs& owner, WebKitScriptDialog* dialog, const std::string& site)
      : owner_(owner), dialog_(webkit_script_dialog_ref(dialog)) {
    const DialogKind kind = KindOf(dialog);
    const bool leave = kind == DialogKind::BeforeUnload;
    GtkWidget* box = Begin(leave ? "The page at " + site + " asks whether you want to leave it."
                                 : "The page at " + site + " says:");
    if (!leave) {
      gtk_box_pack_start(GTK_BOX(box),
                         PageWords(PageText(webkit_script_dialog_get_message(dialog)), Room()),
                         FALSE, FALSE, 0);
    }
    if (kind == DialogKind::Prompt) {
      entry_ = gtk_entry_new();
      const char* proposed = webkit_script_dialog_prompt_get_default_text(dialog);
      gtk_entry_set_text(GTK_ENTRY(entry_), PageText(proposed).c_str());
      gtk_box_pack_start(GTK_BOX(box), entry_, FALSE, FALSE, 0);
    }
    const bool asks = kind != DialogKind::Alert;
    Finish(box, asks ? (leave ? "Stay" : "Cancel") : nullptr, leave ? "Leave" : "OK");
  }

  Drawn(PageDialogs& owner, WebKitAuthenticationRequest* request, const std::string& site)
      : owner_(owner), request_(GObjectPtr<WebKitAuthenticationRequest>::Share(request)) {
    GtkWidget* box = Begin("The site " + site + " asks you to log in. It says:");
    const std::string realm = PageText(webkit_authentication_request_get_realm(request));
    gtk_box_pack_start(GTK_BOX(box), PageWords(realm, Room()), FALSE, FALSE, 0);
    entry_ = gtk_entry_new();
    gtk_entry_set_placeholder_text(GTK_ENTRY(entry_), "User name");
    password_ = gtk_entry_new();
    gtk_entry_set_placeholder_text(GTK_ENTRY(password_), "Password");
    gtk_entry_set_visibility(GTK_ENTRY(password_), FALSE);
    gtk_entry_set_input_purpose(GTK_ENTRY(password_), GTK_INPUT_PURPOSE_PASSWORD);
    gtk_box_pack_start(GTK_BOX(box), entry_, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), password_, FALSE, FALSE, 0);
    // The engine gives the request up by itself when its load goes.
    cancelled_ = Connect<&Drawn::OnCancelled>(request, "cancelled", this);
    Finish(box, "Cancel", "Log In");
  }

  ~Drawn() {
    Answer(false);
    closed_.Disconnect();
    gtk_widget_destroy(popover_);
  }
  Drawn(const Drawn&) = delete;
  Drawn& operator=(const Drawn&) = delete;

  GtkWidget* Widget() const { return popover_; }

  // Answers the page once; later calls do nothing.
  void Answer(bool accepted) {
    if (dialog_ != nullptr) {
      WebKitScriptDialog* dialog = std::exchange(dialog_, nullptr);
      const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
      if (type == WEBKIT_SCRIPT_DIALOG_CONFIRM || type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
        webkit_script_dialog_confirm_set_confirmed(dialog, accepted);
      } else if (type == WEBKIT_SCRIPT_DIALOG_PROMPT && accepted) {
        webkit_script_dialog_prompt_set_text(dialog, gtk_entry_get_text(GTK_ENTRY(entry_)));
      }
      webkit_script_dialog_close(dialog);
      webkit_script_dialog_unref(dialog);
    }
    if (request_) {
      GObjectPtr<WebKitAuthenticationRequest> request = std::move(request_);
      cancelled_.Disconnect();
      if (accepted) {
        WebKitCredential* credential = webkit_credential_new(
            gtk_entry_get_text(GTK_ENTRY(entry_)), gtk_entry_get_text(GTK_ENTRY(password_)),
            WEBKIT_CREDENTIAL_PERSISTENCE_FOR_SESSION);
        webkit_authentication_request_authenticate(request.get(), credential);
        webkit_credential_free(credential);
      } else {
        webkit_authentication_request_cancel(request.get());
      }
    }
  }

 private:
  // The popover and its box, headed by the program's own words.
  GtkWidget* Begin(const std::string& heading) {
    GtkWidget* view = GTK_WIDGET(owner_.view_);
    popover_ = gtk_popover_new(view);
    gtk_popover_set_modal(GTK_POPOVER(popover_), FALSE);
    gtk_popover_set_position(GTK_POPOVER(popover_), GTK_POS_BOTTOM);
    gtk_popover_set_constrain_to(GTK_POPOVER(popover_), GTK_POPOVER_CONSTRAINT_WINDOW);
    const GdkRectangle top = {gtk_widget_get_allocated_width(view) / 2, 0, 1, 1};
    gtk_popover_set_pointing_to(GTK_POPOVER(popover_), &top);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
    gtk_container_set_border_width(GTK_CONTAINER(box), 12);
    gtk_box_pack_start(GTK_BOX(box), Label(heading, true), FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(popover_), box);
    return box;
  }

  // How tall the page's words may be for the whole box to fit in the view:
  // the view's height less the program's own heading, entries and buttons.
  int Room() const {
    constexpr int kProgramsOwn = 220;
    return gtk_widget_get_allocated_height(GTK_WIDGET(owner_.view_)) - kProgramsOwn;
  }

  void Finish(GtkWidget* box, const char* no, const char* yes) {
    GtkWidget* buttons = gtk_button_box_new(GTK_ORIENTATION_HORIZONTAL);
    gtk_button_box_set_layout(GTK_BUTTON_BOX(buttons), GTK_BUTTONBOX_END);
    gtk_box_set_spacing(GTK_BOX(buttons), 6);
    if (no != nullptr) {
      GtkWidget* button = gtk_button_new_with_label(no);
      Wire<&Drawn::OnNo>(button, "clicked", this);
      gtk_container_add(GTK_CONTAINER(buttons), button);
    }
    yes_ = gtk_button_new_with_label(yes);
    Wire<&Drawn::OnYes>(yes_, "clicked", this);
    gtk_container_add(GTK_CONTAINER(buttons), yes_);
    for (GtkWidget* entry : {entry_, password_}) {
      if (entry != nullptr) Wire<&Drawn::OnEntryActivated>(entry, "activate", this);
    }
    gtk_box_pack_start(GTK_BOX(box), buttons, FALSE, FALSE, 0);
    gtk_widget_show_all(box);
    // Escape closes the popover: a dismissal.
    closed_ = Connect<&Drawn::OnClosed>(popover_, "closed", this);
    gtk_widget_show(popover_);
    gtk_widget_grab_focus(entry_ != nullptr ? entry_ : yes_);
  }

  // Handlers of the popover's own widgets, which go with it.
  template <auto Method>
  static void Wire(GtkWidget* widget, const char* signal, Drawn* self) {
    g_signal_connect(widget, signal, G_CALLBACK((detail::Trampoline<Method, ZeroAnswer{}>::Call)),
                     self);
  }

  void OnYes(GtkButton*) { Done(true); }
  void OnNo(GtkButton*) { Done(false); }
  void OnEntryActivated(GtkEntry*) { Done(true); }
  void OnClosed(GtkPopover*) { Done(false); }
  void OnCancelled(WebKitAuthenticationRequest*) {
    request_.Reset();
    cancelled_.Disconnect();
    owner_.TakeDown();  // deletes this
  }

  void Done(bool accepted) {
    Answer(accepted);
    owner_.Answered();  // deletes this
  }

  PageDialogs& owner_;
  WebKitScriptDialog* dialog_ = nullptr;
  GObjectPtr<WebKitAuthenticationRequest> request_;
  GtkWidget* popover_ = nullptr;
  GtkWidget* entry_ = nullptr;
  GtkWidget* password_ = nullptr;
  GtkWidget* yes_ = nullptr;
  SignalConnection cancelled_;
  SignalConnection closed_;
};

// --- The view's owner ----------------------------------------------------------------

PageDialogs::PageDialogs(WebKitWebView* view, Gate gate) : view_(view), gate_(std::move(gate)) {
  // A dialog the page asks for while its handler fails is dismissed; a print
  // request stays refused.
  scriptDialog_ = Connect<&PageDialogs::OnScriptDialog, TRUE>(view, "script-dialog", this);
  print_ = Connect<&PageDialogs::OnPrint, TRUE>(view, "print", this);
  authenticate_ = Connect<&PageDialogs::OnAuthenticate, TRUE>(view, "authenticate", this);
  loadChanged_ = Connect<&PageDialogs::OnLoadChanged>(view, "load-changed", this);
  terminated_ = Connect<&PageDialogs::OnWebProcessTerminated>(view, "web-process-terminated", this);
}

PageDialogs::~PageDialogs() { TakeDown(); }

void PageDialogs::TakeDown() {
  // Moved out first: answering may call back into this owner.
  std::unique_ptr<Drawn> drawn = std::move(drawn_);
}

GtkWidget* PageDialogs::Shown() const { return drawn_ ? drawn_->Widget() : nullptr; }

void PageDialogs::Answered() {
  std::unique_ptr<Drawn> drawn = std::move(drawn_);
  drawn.reset();
  // The keys go back to the page.
  gtk_widget_grab_focus(GTK_WIDGET(view_));
}

std::string PageDialogs::PageAddress() const {
  const char* uri = webkit_web_view_get_uri(view_);
  return uri != nullptr ? uri : "";
}

gboolean PageDialogs::OnScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog) {
  const DialogAnswer answer = gate_ ? gate_(KindOf(dialog)) : DialogAnswer::Show;
  if (answer == DialogAnswer::ConfirmLeave) {
    webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
    return TRUE;
  }
  if (answer == DialogAnswer::Dismiss) {
    // Not confirmed, no text: what a dismissed dialog answers.
    return TRUE;
  }
  if (!IsSeenByUser(view_)) {
    // Nobody could answer it; the page must not wait for a click that
    // cannot come.
    if (unseenReported_.First(PageAddress())) {
      Report("dismissed the dialogs of a page nobody can see: " + OnOneLine(PageAddress()));
    }
    return TRUE;
  }
  if (drawn_) {
    // One dialog of the page at a time; a page's scripts wait for theirs.
    return TRUE;
  }
  drawn_ = std::make_unique<Drawn>(*this, dialog, SiteText(PageAddress()));
  return TRUE;
}

gboolean PageDialogs::OnPrint(WebKitWebView*, WebKitPrintOperation*) {
  if (printReported_.First(PageAddress())) {
    Report("refused a print request of the page " + OnOneLine(PageAddress()));
  }
  return TRUE;
}

gboolean PageDialogs::OnAuthenticate(WebKitWebView*, WebKitAuthenticationRequest* request) {
  const std::string page = PageAddress();
  const std::string asking = OriginOfRequest(request);
  // Only the page's own site may ask the user for a login, and only where
  // the user can see it; another site's frame would speak in the page's place.
  const bool own = IsSeenByUser(view_) && SameOrigin(asking, page);
  if (!own) {
    if (loginReported_.First(page)) {
      Report("refused a login request of " + OnOneLine(asking) + " on the page " +
             OnOneLine(page) + ": only the page's own site may ask for a login");
    }
    webkit_authentication_request_cancel(request);
    return TRUE;
  }
  const DialogAnswer answer = gate_ ? gate_(DialogKind::Login) : DialogAnswer::Show;
  if (answer != DialogAnswer::Show || drawn_) {
    webkit_authentication_request_cancel(request);
    return TRUE;
  }
  drawn_ = std::make_unique<Drawn>(*this, request, SiteText(asking));
  return TRUE;
}

// No dialog outlives its page.
void PageDialogs::OnLoadChanged(WebKitWebView*, WebKitLoadEvent event) {
  if (event == WEBKIT_LOAD_COMMITTED) TakeDown();
}

void PageDialogs::OnWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason) {
  TakeDown();
}

}  // namespace fw::gtk
