#pragma once

#include "AppLocations.h"
#include "PreviewWindow.h"

#include <QString>
#include <QStringList>

// The module that holds the preview window, with QScintilla and QtPrintSupport behind it: loaded when
// the preview first opens, so that they cost the start nothing.

// Where the module may be, in order: beside the program (the build tree, a copy unpacked anywhere), then,
// for a copy that lies in one of installTrees only, where an installation puts it relative to the
// program's bin directory. A portable copy never reaches out of its own directory.
QStringList previewModuleCandidates(const QString &programDirectory,
                                    const QStringList &installTrees = ::installTrees());

// A factory that loads the first candidate that exists when it is first called and builds the window
// through it. Before any of the module's code runs it checks that no other user could have put or
// changed it (the file and every directory above it belong to root or this user, and none that is not
// sticky can be written by others), that it is a whole ELF file, and that it was built with this
// program. It never unloads the module.
PreviewWindowFactory previewModuleFactory(const QStringList &candidates);

// The bytes a module of this version holds, which the loader looks for before loading it.
#define ZABO_PREVIEW_MODULE_MARKER "zabo-preview-module " ZABO_VERSION

// What the module exports: a check that it belongs to this program, and the window's constructor.
#define ZABO_PREVIEW_MODULE_VERSION_SYMBOL "zabo_preview_module_version"
#define ZABO_PREVIEW_MODULE_CREATE_SYMBOL "zabo_create_preview_window"
using PreviewModuleVersion = const char *();
using PreviewModuleCreate = PreviewWindow *(const QString &formatterPath, DesktopPrompts &prompts,
                                            QWidget *parent);
