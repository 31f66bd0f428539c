#pragma once
// The adapter's editor-host operations: the editor view object it holds
// for the view bundle, and the plug-in's size requests passed on to it.
// Included by VST2AUPluginInstances.cpp, which instantiates the three
// flavours. All of it on the host's main thread.

#include "AudioUnitAdapter/VST2AUPlugin.h"
#include "AudioUnitAdapter/VST2AUViewCocoa.h"

template <class TEntryBase>
void CVST2AUPlugin<TEntryBase>::SetEditorObject(VST2AUViewBase* view)
{
    if (view == nullptr && m_editorView != nullptr) {
        // Forgotten first: the object's teardown announces its going
        // through this operation again.
        VST2AUViewBase* held = m_editorView;
        m_editorView = nullptr;
        delete held;
    }
    // An object this one replaces belongs to no view any more: it goes
    // quietly, leaving the editor to the newer object.
    if (view != nullptr && m_editorView != nullptr && view != m_editorView)
        DropEditorObject();
    m_editorView = view;
    LoadPluginIfNeeded();
}

template <class TEntryBase>
void CVST2AUPlugin<TEntryBase>::DropEditorObject()
{
    VST2AUViewBase* held = m_editorView;
    m_editorView = nullptr;
    if (held == nullptr)
        return;
    held->SetWrapper(nullptr);
    delete held;
}

template <class TEntryBase>
void CVST2AUPlugin<TEntryBase>::CreateEditor(void* nativeView)
{
    VST2AUViewCocoa* view = new VST2AUViewCocoa();
    view->SetWrapper(static_cast<CVST2AUPluginInterface*>(this));
    view->SetNSView(nativeView);
    SetEditorObject(view);
}

template <class TEntryBase>
void CVST2AUPlugin<TEntryBase>::EditorViewClosing(void* nativeView)
{
    if (nativeView != nullptr && m_editorView != nullptr && m_editorView->ShowsIn(nativeView))
        SetEditorObject(nullptr);
}

template <class TEntryBase>
void CVST2AUPlugin<TEntryBase>::ResizeWindow(int32_t width, int32_t height)
{
    if (m_editorView != nullptr)
        m_editorView->ResizeWindow(width, height);
}
