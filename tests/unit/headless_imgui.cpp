/*
 * Runs the program's update in a real ImGui context without a window and recovers what was drawn
 * from the vertex buffers. The constructor prepares the context, and frame() copies one Input into
 * ImGui's IO, then runs NewFrame, update and Render. The other input methods go through frame().
 * The reading methods walk ImGui::GetDrawData(), so they describe the last rendered frame and need
 * at least one frame before them.
 */
#include "headless_imgui.h"


#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

#include "gui/scale.h"

namespace audimark::testing {

HeadlessUi::HeadlessUi(ImVec2 display, float scale) {
  set_ui_scale(scale);
  context_ = ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  configure_imgui(io);
  io.DisplaySize = display;
  // A fixed step keeps timing repeatable: 30 frames are one second to ImGui, whatever the real
  // clock says.
  io.DeltaTime = 1.0f / 30.0f;
  // With the identity map KeysDown is indexed by ImGuiKey itself. A raw key shares that array, so
  // an index below ImGuiKey_COUNT would press the named key too.
  for (int k = 0; k < ImGuiKey_COUNT; ++k) io.KeyMap[k] = k;
  io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;  // as the OpenGL3 backend
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  // Called for its side effect: it builds the font atlas, which NewFrame requires. The pixels are
  // not used.
  io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
}

HeadlessUi::~HeadlessUi() {
  ImGui::DestroyContext(context_);
  // The scale outlives the context, so it is put back for whatever runs next.
  set_ui_scale(1.0f);
}

void HeadlessUi::frame(ToneApp& app, const Input& input) {
  ImGuiIO& io = ImGui::GetIO();
  io.MousePos = input.mouse;
  io.MouseDown[0] = input.left_down;
  io.MouseDown[1] = input.right_down;
  io.MouseWheel = input.wheel;
  io.KeyShift = input.shift;
  io.KeyCtrl = input.ctrl || ctrl_;
  // Keys are cleared first, so one held in the last frame counts as released unless this input
  // names it again.
  for (bool& down : io.KeysDown) down = false;
  for (ImGuiKey key : input.keys_down) io.KeysDown[io.KeyMap[key]] = true;
  if (raw_key_ >= 0) io.KeysDown[raw_key_] = true;
  ImGui::NewFrame();
  update(app, services);
  ImGui::Render();
}

void HeadlessUi::press(ToneApp& app, ImGuiKey key, bool shift, bool ctrl) {
  Input down;
  down.keys_down = {key};
  down.shift = shift;
  down.ctrl = ctrl;
  frame(app, down);
  // The default Input releases the key and its modifiers, and also takes the mouse off the window.
  frame(app);
}

void HeadlessUi::press_with_ctrl(ToneApp& app, int raw_key) {
  ctrl_ = true;
  raw_key_ = raw_key;
  frame(app);
  raw_key_ = -1;
  // Ctrl is still down while the key goes up; it is released in the next frame run.
  frame(app);
  ctrl_ = false;
}

void HeadlessUi::frame_typing(ToneApp& app, const std::string& text) {
  for (char c : text) ImGui::GetIO().AddInputCharacter(static_cast<unsigned>(c));
  frame(app);
}

std::string HeadlessUi::text() const {
  // Each glyph is a textured quad whose first corner carries the glyph's
  // (U0, V0) in the atlas: read the characters back from those.
  std::map<std::pair<float, float>, std::pair<char, float>> glyphs;  // uv -> (char, top offset)
  for (const ImFont* font : ImGui::GetIO().Fonts->Fonts)
    for (const ImFontGlyph& g : font->Glyphs)
      if (g.Visible && g.Codepoint < 128) glyphs[{g.U0, g.V0}] = {static_cast<char>(g.Codepoint), g.Y0};
  std::string text;
  const ImDrawData* data = ImGui::GetDrawData();
  for (int l = 0; l < data->CmdListsCount; ++l) {
    const auto& v = data->CmdLists[l]->VtxBuffer;
    float line_top = -1e9f;
    for (int i = 0; i + 3 < v.Size; ++i) {
      const auto found = glyphs.find({v[i].uv.x, v[i].uv.y});
      // A solid fill repeats one uv at its corners, so a glyph must also have its opposite corner
      // further right in the atlas.
      if (found == glyphs.end() || v[i + 2].uv.x <= v[i].uv.x) continue;
      // Taking off the glyph's own offset gives the top of its line: quads at 103 and 107 with
      // offsets 3 and 7 both give 100.
      const float top = v[i].pos.y - found->second.second;
      if (std::fabs(top - line_top) > 2.0f && !text.empty() && text.back() != '\n') text += '\n';
      line_top = top;
      text += found->second.first;
      // With the loop's own step this passes the whole quad. Elsewhere the scan moves one vertex
      // at a time, since other shapes need not have four.
      i += 3;
    }
  }
  return text;
}

std::vector<Rect> HeadlessUi::rects_of(std::initializer_list<ImGuiCol> colours) const {
  std::vector<ImU32> wanted;
  // Resolved from the style as it is now, so a style changed since the frame would not match.
  for (ImGuiCol c : colours) wanted.push_back(ImGui::GetColorU32(c));
  return rects_in(wanted);
}

std::vector<Rect> HeadlessUi::rects_in(const std::vector<ImU32>& wanted) const {
  return rects_where([&](ImU32 col) { return std::find(wanted.begin(), wanted.end(), col) != wanted.end(); });
}

std::vector<Rect> HeadlessUi::rects_where(const std::function<bool(ImU32)>& wanted) const {
  std::vector<Rect> found;
  const ImDrawData* data = ImGui::GetDrawData();
  for (int l = 0; l < data->CmdListsCount; ++l) {
    const ImDrawList* list = data->CmdLists[l];
    const auto& v = list->VtxBuffer;
    // PrimRect writes 4 vertices of one colour forming an axis-aligned box.
    for (int i = 0; i + 3 < v.Size; ++i) {
      const ImU32 col = v[i].col;
      if (!wanted(col)) continue;
      if (v[i + 1].col != col || v[i + 2].col != col || v[i + 3].col != col) continue;
      const ImVec2 a = v[i].pos, b = v[i + 1].pos, c = v[i + 2].pos, d = v[i + 3].pos;
      // Corners must run clockwise from the top left with a real area, which makes a and c the
      // minimum and maximum.
      if (a.y == b.y && b.x == c.x && c.y == d.y && d.x == a.x && a.x < b.x && b.y < c.y) {
        found.push_back(Rect{a, c});
        i += 3;
      }
    }
  }
  return found;
}

int HeadlessUi::vertices_of(ImU32 colour) const {
  int count = 0;
  const ImDrawData* data = ImGui::GetDrawData();
  for (int l = 0; l < data->CmdListsCount; ++l)
    for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer) count += v.col == colour;
  return count;
}

std::optional<Rect> HeadlessUi::bounds_of(ImU32 colour) const {
  std::optional<Rect> box;
  const ImDrawData* data = ImGui::GetDrawData();
  for (int l = 0; l < data->CmdListsCount; ++l)
    for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer) {
      if (v.col != colour) continue;
      // Seeded from the first match, so no match leaves the result empty.
      if (!box) box = Rect{v.pos, v.pos};
      box->min = ImVec2(std::min(box->min.x, v.pos.x), std::min(box->min.y, v.pos.y));
      box->max = ImVec2(std::max(box->max.x, v.pos.x), std::max(box->max.y, v.pos.y));
    }
  return box;
}

std::vector<Rect> HeadlessUi::level_sliders() const {
  // Their frames take the chosen ear's colour: any filled box a frame
  // height wide and at least a short slider's length (the Time slider is
  // wider, the out-of-reach part and the handles shorter).
  std::vector<Rect> sliders;
  for (const Rect& r : rects_where([](ImU32) { return true; }))
    if (r.height() >= pt(120.0f) - 1.0f && std::fabs(r.width() - ImGui::GetFrameHeight()) < 1.0f)
      sliders.push_back(r);
  // Draw order need not be column order, and callers index the result by column.
  std::sort(sliders.begin(), sliders.end(), [](const Rect& a, const Rect& b) { return a.min.x < b.min.x; });
  return sliders;
}

}  // namespace audimark::testing
