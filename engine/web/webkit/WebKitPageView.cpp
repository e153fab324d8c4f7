#include "engine/web/webkit/WebKitPageView.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <utility>

#include "engine/platform/GameWindow.h"

namespace engine {

struct WebKitPageView::Widgets {
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
};

namespace {

// GTK is initialised once per process and only from the thread that runs the game; this flag is
// process state by necessity, like GTK's own.
bool GtkReady() {
  // The static keeps the first result, so after a failed start every later Create returns null
  // without trying again.
  static const bool ready = gtk_init_check(nullptr, nullptr);
  return ready;
}

double Now() {
  return double(g_get_monotonic_time()) / 1e6;
}

gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                        gpointer self) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (!uri || !static_cast<engine::WebKitPageView*>(self)->Intercept(
                  uri, webkit_navigation_action_get_frame_name(action)))
    return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

gboolean OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer self) {
  if (event->keyval != GDK_KEY_Escape) return FALSE;
  // TRUE stops the key before the web view gets it; FALSE lets GTK pass Escape on to the page.
  return static_cast<engine::WebKitPageView*>(self)->BackKey();
}

gboolean OnDelete(GtkWidget* widget, GdkEvent*, gpointer) {
  // Closing the window hides the page; the game decides when it goes.
  gtk_widget_hide(widget);
  // TRUE suppresses GTK's default, which would destroy the window and leave the pointers in
  // Widgets dangling.
  return TRUE;
}

}  // namespace

std::unique_ptr<WebKitPageView> WebKitPageView::Create(std::unique_ptr<WebKitHost> host, int width,
                                                       int height) {
  if (!GtkReady()) return nullptr;
  return std::unique_ptr<WebKitPageView>(new WebKitPageView(std::move(host), width, height));
}

WebKitPageView::WebKitPageView(std::unique_ptr<WebKitHost> host, int width, int height)
    : m_Host(std::move(host)), m_W(std::make_unique<Widgets>()) {
  m_W->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(m_W->window), "shoal");
  gtk_window_set_keep_above(GTK_WINDOW(m_W->window), TRUE);
  gtk_window_set_default_size(GTK_WINDOW(m_W->window), width > 0 ? width : 960, height > 0 ? height : 540);
  m_W->view = WEBKIT_WEB_VIEW(webkit_web_view_new());
  gtk_container_add(GTK_CONTAINER(m_W->window), GTK_WIDGET(m_W->view));
  g_signal_connect(m_W->view, "decide-policy", G_CALLBACK(OnDecidePolicy), this);
  g_signal_connect(m_W->window, "key-press-event", G_CALLBACK(OnKeyPress), this);
  g_signal_connect(m_W->window, "delete-event", G_CALLBACK(OnDelete), nullptr);
  Place();
}

void WebKitPageView::Place(bool again) {
  const GameWindowArea area = m_Host->GameWindow();
  if (!area.known || area.width <= 0 || area.height <= 0 || (area == m_Placed && !again)) return;
  // Laid over the game's window like a phone's in-app page: no frame of its own, so its client
  // area is exactly the game's.
  if (!m_Placed.known) {
    gtk_window_set_decorated(GTK_WINDOW(m_W->window), FALSE);
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(m_W->window), TRUE);
  }
  m_Placed = area;
  gtk_window_move(GTK_WINDOW(m_W->window), area.x, area.y);
  gtk_window_resize(GTK_WINDOW(m_W->window), area.width, area.height);
}

bool WebKitPageView::WindowArea(int& x, int& y, int& width, int& height) const {
  GdkWindow* gdk = gtk_widget_get_window(m_W->window);
  // The GdkWindow exists only once the widget is realized and outlives hiding, hence the separate
  // mapped test. On false the outputs stay untouched.
  if (!gdk || !gtk_widget_get_mapped(m_W->window)) return false;
  gdk_window_get_origin(gdk, &x, &y);
  width = gdk_window_get_width(gdk);
  height = gdk_window_get_height(gdk);
  return true;
}

WebKitPageView::~WebKitPageView() {
  if (m_W->window) {
    // Disconnected first, so that signals raised during destruction cannot call into this
    // half-destroyed object.
    g_signal_handlers_disconnect_by_data(m_W->view, this);
    g_signal_handlers_disconnect_by_data(m_W->window, this);
    gtk_widget_destroy(m_W->window);
    // Lets GTK finish the teardown now, since no Poll of this object will follow; the count keeps
    // it from running on.
    for (int i = 0; i < 1000 && gtk_events_pending(); ++i) gtk_main_iteration_do(FALSE);
  }
}

bool WebKitPageView::Intercept(const std::string& uri, const char* frameName) {
  if (!m_Host->IsMessageUrl(uri)) return false;
  // The sender is the page the view shows; a navigation aimed at a named frame is that frame's.
  const char* page = webkit_web_view_get_uri(WEBKIT_WEB_VIEW(m_W->view));
  m_Pending.push_back({uri, page ? page : "", !frameName || !*frameName});
  return true;
}

bool WebKitPageView::BackKey() {
  if (!m_BackButtonEnabled) {
    // The game's back key: the page does not see it.
    m_Host->GameBackKey();
    return true;
  }
  if (webkit_web_view_can_go_back(m_W->view)) {
    webkit_web_view_go_back(m_W->view);
    return true;
  }
  return false;
}

void WebKitPageView::Load(const std::string& url) {
  webkit_web_view_load_uri(m_W->view, url.c_str());
}

void WebKitPageView::Show(const WebTransition& t) {
  m_Visible = true;
  Place(true);  // also where a window manager put the window elsewhere the last time
  gtk_widget_show_all(m_W->window);
  gtk_window_present(GTK_WINDOW(m_W->window));
  if (t.fade && t.duration > 0) {
    m_Fading = true;
    m_FadeFrom = 0;
    m_FadeTo = 1;
    m_FadeStart = Now();
    m_FadeDuration = t.duration;
    gtk_widget_set_opacity(m_W->window, 0);
  } else {
    m_Fading = false;
    gtk_widget_set_opacity(m_W->window, 1);
  }
}

void WebKitPageView::Hide(const WebTransition& t) {
  m_Visible = false;
  if (t.fade && t.duration > 0) {
    m_Fading = true;
    // Starts from the current opacity, so hiding at 0.4 during a fade-in continues down from 0.4
    // instead of jumping to 1.
    m_FadeFrom = gtk_widget_get_opacity(m_W->window);
    m_FadeTo = 0;
    m_FadeStart = Now();
    m_FadeDuration = t.duration;
  } else {
    m_Fading = false;
    gtk_widget_hide(m_W->window);
  }
}

void WebKitPageView::Animate() {
  if (!m_Fading) return;
  // With a duration of 0.5 and 0.2 seconds elapsed, k is 0.4: a fade-in stands at 0.4, a fade-out
  // from 1 at 0.6. The clamp makes a late frame land exactly on the target. The duration is above
  // zero whenever m_Fading is set.
  double k = std::clamp((Now() - m_FadeStart) / m_FadeDuration, 0.0, 1.0);
  gtk_widget_set_opacity(m_W->window, m_FadeFrom + (m_FadeTo - m_FadeFrom) * k);
  if (k >= 1) {
    m_Fading = false;
    // The window stays mapped until a fade-out ends; m_Visible tells that case from a finished
    // fade-in.
    if (!m_Visible) gtk_widget_hide(m_W->window);
  }
}

void WebKitPageView::ClearCache() {
  WebKitWebsiteDataManager* data = webkit_web_view_get_website_data_manager(m_W->view);
  // A timespan of 0 means data of any age. The clearing is asynchronous and nobody is told when it
  // ends; cookies and page storage are kept.
  webkit_website_data_manager_clear(
      data, WebKitWebsiteDataTypes(WEBKIT_WEBSITE_DATA_MEMORY_CACHE | WEBKIT_WEBSITE_DATA_DISK_CACHE), 0,
      nullptr, nullptr, nullptr);
}

std::vector<PagePost> WebKitPageView::Poll() {
  Place();  // the game's window may have moved or changed size
  // Bounded, so a page that keeps GTK busy cannot stall the frame.
  for (int i = 0; i < 1000 && gtk_events_pending(); ++i) gtk_main_iteration_do(FALSE);
  Animate();
  return std::exchange(m_Pending, {});
}

}  // namespace engine

// The module's entry point (WebKitModule.h).
extern "C" __attribute__((visibility("default"))) engine::WebViewBackend* shoal_webkit_create_view(
    engine::WebKitHost* host, int width, int height) {
  return engine::WebKitPageView::Create(std::unique_ptr<engine::WebKitHost>(host), width, height).release();
}
