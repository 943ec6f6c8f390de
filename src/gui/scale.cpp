#include "gui/scale.h"

#include <imgui.h>

#include <cmath>

#include "gui/embedded_font.h"

namespace audimark {

namespace {

float g_scale = 1.0f;  // written once by the shell (or a test) before the first frame

// Every size the window draws text at: body, heading, and the monitor's.
constexpr float FONT_SIZES[] = {BODY_FONT_SIZE, HEADING_FONT_SIZE, 12.0f, 13.0f, 14.0f, 17.0f};

}  // namespace

void set_ui_scale(float scale) { g_scale = scale; }
float ui_scale() { return g_scale; }

void configure_imgui(ImGuiIO& io) {
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
  ImGui::StyleColorsDark();
  ImGui::GetStyle().ScaleAllSizes(g_scale);

  ImFontConfig config;
  config.FontDataOwnedByAtlas = false;  // static data in the binary
  config.OversampleH = 2;
  // Body first: ImGui uses the first font by default.
  for (float size : FONT_SIZES)
    io.Fonts->AddFontFromMemoryTTF(const_cast<unsigned char*>(DEJAVU_SANS_TTF), static_cast<int>(DEJAVU_SANS_TTF_SIZE),
                                   std::round(size * g_scale), &config);
}

ImFont* font_of_size(float points) {
  ImFont* best = ImGui::GetFont();
  float best_gap = 1e30f;
  for (ImFont* font : ImGui::GetIO().Fonts->Fonts) {
    const float gap = std::fabs(font->FontSize - points * g_scale);
    if (gap < best_gap) best = font, best_gap = gap;
  }
  return best;
}

}  // namespace audimark
