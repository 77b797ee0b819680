#pragma once

#include "model/model.h"

#include <functional>
#include <string>

// What the files beside core.cpp share of it: the one model, the guard that turns a failure into
// 1 and fl_error()'s text, and strings handed out to the page.

// The model the page works on (made by fl_start).
Model& webModel();
// Runs a step; returns 0, or 1 with the error box's text kept for fl_error().
int webGuarded(const std::function<void()>& step);
// Keeps `text` until the next call and returns it for the page.
const char* webHandOut(std::string text);
// Text as a JSON string, quotes included ("null" for nullptr).
std::string webQuoted(const char* text);
std::string jsonQuoted(const std::string& text);
// Moves with every change of the model (fl_revision).
int webRevision();
// Text as a JSON string, quotes included.
std::string jsonString(const std::string& text);
// The view panel's size, for what a session may hold.
int webPanelWidth();
int webPanelHeight();

#ifndef FL_EXPORT
#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>
#define FL_EXPORT extern "C" EMSCRIPTEN_KEEPALIVE
#else
#define FL_EXPORT extern "C"
#endif
#endif
