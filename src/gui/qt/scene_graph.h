#pragma once

namespace qm::gui::qt {

// Keeps Qt Quick's GPU scene graph when OpenGL works and falls back to its software
// renderer otherwise. Call once after the QGuiApplication exists, before any window.
void choose_scene_graph_backend();

}  // namespace qm::gui::qt
