#pragma once
// The headless backend that draws nothing: it keeps the size and a copy of the last frame's list, so
// tests can read what would have been drawn without any pixels.
#include "engine/render/Renderer.h"

namespace engine {

class NullRenderer final : public Renderer {
 public:
  NullRenderer(int width = 1280, int height = 720) : m_Width(width), m_Height(height) {}
  const char* name() const override { return "null"; }
  int width() const override { return m_Width; }
  int height() const override { return m_Height; }
  void Resize(int width, int height) override {
    m_Width = width;
    m_Height = height;
  }
  void DrawFrame(const DrawList& list, Color32) override {
    m_Last = list;
    ++m_Frames;
  }
  std::shared_ptr<Texture2D> ReadPixels() override { return nullptr; }

  const DrawList& lastList() const { return m_Last; }
  int64_t frames() const { return m_Frames; }

 private:
  int m_Width, m_Height;
  DrawList m_Last;
  int64_t m_Frames = 0;
};

}  // namespace engine
