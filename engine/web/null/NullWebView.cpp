#include "engine/web/null/NullWebView.h"

#include "engine/web/WebMessage.h"

namespace engine {

void NullWebView::Navigate(const std::string& url) {
  if (IsWebMessageUrl(url))
    m_Pending.push_back(url);
  else
    m_Url = url;
}

}  // namespace engine
