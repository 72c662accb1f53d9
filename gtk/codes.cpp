// The cheat-code window: edits a copy of the core's cheat list in a list of
// code and action rows, copies it back on OK and applies the selected codes
// on APPLY, in the order the rows were selected.
#include <cstdio>
#include <cstring>
#include <vector>

#include <gtk/gtk.h>

#include "cpu68k.h"
#include "gtkui.h"
#include "patch.h"

namespace {

// The selected rows in the order they were chosen. Rows that go away
// (deleted, or moved by dragging) leave invalid references, skipped.
std::vector<GtkTreeRowReference *> codes_order;
// Set while our own operations set the selection; a click only adds.
bool codes_unselecting = false;
// Set while rows are deleted or dragged: the list's own reactions to that
// (the cursor moving on to a neighbour and selecting it) are refused.
bool codes_frozen = false;
// The row under the last button press, and whether it was selected then:
// clicking a selected row unselects it.
GtkTreeRowReference *codes_clicked = nullptr;
bool codes_clicked_was_selected = false;
// The selection as it was at the last button press: a press that begins a
// drag selects nothing, and the drag ends with this selection.
std::vector<GtkTreeRowReference *> codes_pressorder;
// While dragging: where the dragged row stands in codes_pressorder (-1 not
// there), and the row the drop inserted.
int codes_dragindex = -1;
GtkTreeRowReference *codes_dropped = nullptr;

GtkWidget *codes_widget(const char *name) { return ui_gtk_lookup(ui_win_codes, name); }

// Null when the lookup finds no list; each caller tests for that before it touches any row.
GtkTreeView *codes_view(void) {
  GtkWidget *w = codes_widget("clist_codes");
  return w ? GTK_TREE_VIEW(w) : nullptr;
}

// The pointer is borrowed from the view, which holds the reference that keeps the store alive, so
// callers must not unref it.
GtkListStore *codes_store(void) {
  GtkTreeView *v = codes_view();
  return v ? GTK_LIST_STORE(gtk_tree_view_get_model(v)) : nullptr;
}

// Takes the row at path out of the order and, on the way, each reference whose row no longer
// exists. The remaining ones keep their sequence.
void order_forget(GtkTreePath *path) {
  for (auto it = codes_order.begin(); it != codes_order.end();) {
    GtkTreePath *p = gtk_tree_row_reference_get_path(*it);
    // The comparison uses the row's present path, because a reference follows its row: one taken
    // on row 4 reads as row 3 once row 1 has been deleted. A null path means the row is gone.
    bool drop = !p || gtk_tree_path_compare(p, path) == 0;
    if (p)
      gtk_tree_path_free(p);
    if (drop) {
      // The vector holds bare pointers, so the reference is freed before its slot is erased; erase
      // then gives the next element to look at.
      gtk_tree_row_reference_free(*it);
      it = codes_order.erase(it);
    } else {
      ++it;
    }
  }
}

void refs_clear(std::vector<GtkTreeRowReference *> &refs) {
  for (GtkTreeRowReference *r : refs)
    gtk_tree_row_reference_free(r);
  refs.clear();
}

void order_clear(void) { refs_clear(codes_order); }

std::vector<GtkTreeRowReference *> order_copy(void) {
  std::vector<GtkTreeRowReference *> out;
  for (GtkTreeRowReference *r : codes_order)
    if (gtk_tree_row_reference_valid(r))
      out.push_back(gtk_tree_row_reference_copy(r));
  return out;
}

// True only while a left-button press is being handled and path is the row under it; a clicked row
// that has since vanished matches nothing.
bool is_clicked(GtkTreePath *path) {
  if (!codes_clicked)
    return false;
  GtkTreePath *p = gtk_tree_row_reference_get_path(codes_clicked);
  bool same = p && gtk_tree_path_compare(p, path) == 0;
  if (p)
    gtk_tree_path_free(p);
  return same;
}

// Decides every change of a row's selection. A plain click asks to unselect
// all rows and select the clicked one: the others stay selected, and a
// click on a selected row unselects it. The order of selection is noted.
gboolean codes_select(GtkTreeSelection *, GtkTreeModel *model, GtkTreePath *path,
                      gboolean selected, gpointer) {
  if (codes_frozen)
    return FALSE;
  if (selected) {
    if (!codes_unselecting && !(is_clicked(path) && codes_clicked_was_selected))
      return FALSE;
    order_forget(path);
    return TRUE;
  }
  if (!codes_unselecting && is_clicked(path) && codes_clicked_was_selected)
    return FALSE;
  order_forget(path);
  codes_order.push_back(gtk_tree_row_reference_new(model, path));
  return TRUE;
}

gboolean on_clist_codes_button_press(GtkWidget *widget, GdkEventButton *event, gpointer) {
  if (codes_clicked) {
    gtk_tree_row_reference_free(codes_clicked);
    codes_clicked = nullptr;
  }
  codes_clicked_was_selected = false;
  GtkTreePath *path = nullptr;
  if (event->button == 1 &&
      gtk_tree_view_get_path_at_pos(GTK_TREE_VIEW(widget), (gint)event->x, (gint)event->y,
                                    &path, nullptr, nullptr, nullptr)) {
    GtkTreeView *view = GTK_TREE_VIEW(widget);
    codes_clicked = gtk_tree_row_reference_new(gtk_tree_view_get_model(view), path);
    codes_clicked_was_selected =
        gtk_tree_selection_path_is_selected(gtk_tree_view_get_selection(view), path);
    gtk_tree_path_free(path);
    refs_clear(codes_pressorder);
    codes_pressorder = order_copy();
  }
  return FALSE;
}

// Makes exactly the rows of refs selected, in their order.
void codes_setselection(GtkTreeView *view, const std::vector<GtkTreeRowReference *> &refs) {
  GtkTreeSelection *sel = gtk_tree_view_get_selection(view);
  codes_unselecting = true;
  gtk_tree_selection_unselect_all(sel);
  order_clear();
  for (GtkTreeRowReference *r : refs) {
    if (GtkTreePath *p = gtk_tree_row_reference_get_path(r)) {
      gtk_tree_selection_select_path(sel, p);
      gtk_tree_path_free(p);
    }
  }
  codes_unselecting = false;
}

// A drag moves a row without changing the selection: the press that began
// it is undone, and the list's reactions to the move are refused.
void on_clist_codes_drag_begin(GtkWidget *widget, GdkDragContext *, gpointer) {
  if (codes_frozen)
    return;
  // Without a press on a row (none noted) the selection is kept as it is.
  if (!codes_clicked) {
    refs_clear(codes_pressorder);
    codes_pressorder = order_copy();
  }
  codes_dragindex = -1;
  for (size_t i = 0; i < codes_pressorder.size(); i++) {
    GtkTreePath *p = gtk_tree_row_reference_get_path(codes_pressorder[i]);
    if (p && is_clicked(p))
      codes_dragindex = (int)i;
    if (p)
      gtk_tree_path_free(p);
  }
  codes_setselection(GTK_TREE_VIEW(widget), codes_pressorder);
  codes_frozen = true;
}

void on_codes_row_inserted(GtkTreeModel *model, GtkTreePath *path, GtkTreeIter *, gpointer) {
  if (codes_frozen && !codes_dropped)
    codes_dropped = gtk_tree_row_reference_new(model, path);
}

// The selection of the press, the dragged row in its new place.
void on_clist_codes_drag_end(GtkWidget *widget, GdkDragContext *, gpointer) {
  if (!codes_frozen)
    return;
  codes_frozen = false;
  if (codes_dragindex >= 0 && (size_t)codes_dragindex < codes_pressorder.size() &&
      codes_dropped && gtk_tree_row_reference_valid(codes_dropped)) {
    gtk_tree_row_reference_free(codes_pressorder[(size_t)codes_dragindex]);
    codes_pressorder[(size_t)codes_dragindex] = gtk_tree_row_reference_copy(codes_dropped);
  }
  if (codes_dropped)
    gtk_tree_row_reference_free(codes_dropped);
  codes_dropped = nullptr;
  codes_dragindex = -1;
  codes_setselection(GTK_TREE_VIEW(widget), codes_pressorder);
  refs_clear(codes_pressorder);
  // The button's release went to the drag, not to the list.
  if (codes_clicked)
    gtk_tree_row_reference_free(codes_clicked);
  codes_clicked = nullptr;
  codes_clicked_was_selected = false;
}

// After the click is done, later changes (keys, our own operations) are
// not taken for a click on that row.
gboolean on_clist_codes_button_release(GtkWidget *, GdkEventButton *, gpointer) {
  if (codes_clicked) {
    gtk_tree_row_reference_free(codes_clicked);
    codes_clicked = nullptr;
  }
  codes_clicked_was_selected = false;
  refs_clear(codes_pressorder);
  return FALSE;
}

// Column 0 is the code and column 1 the action, with null stored as empty text. The store copies
// both strings, so the caller keeps its own; -1 ends the argument list.
void append_row(GtkListStore *store, const char *code, const char *action) {
  GtkTreeIter it;
  gtk_list_store_append(store, &it);
  gtk_list_store_set(store, &it, 0, code ? code : "", 1, action ? action : "", -1);
}

GtkWidget *button(GtkWidget *top, const char *name, const char *text, GCallback cb) {
  GtkWidget *b = ui_gtk_add(top, name, gtk_button_new_with_label(text));
  gtk_container_set_border_width(GTK_CONTAINER(b), 4);
  if (cb)
    g_signal_connect(b, "clicked", cb, nullptr);
  return b;
}

void on_button_codes_clearsel_clicked(GtkButton *, gpointer) { ui_gtk_codes_clearsel(); }
void on_button_codes_deleteall_clicked(GtkButton *, gpointer) { ui_gtk_codes_deleteall(); }
void on_button_codes_delete_clicked(GtkButton *, gpointer) { ui_gtk_codes_delete(); }
void on_button_codes_apply_clicked(GtkButton *, gpointer) { ui_gtk_codes_apply(); }
void on_button_codes_add_clicked(GtkButton *, gpointer) { ui_gtk_codes_add(); }
void on_button_codes_ok_clicked(GtkButton *, gpointer) { ui_gtk_codes_ok(); }
// Cancel only hides the window. The edited rows remain in the store until ui_gtk_codes refills it
// from the core's list, which drops them.
void on_button_codes_cancel_clicked(GtkButton *, gpointer) { gtk_widget_hide(ui_win_codes); }

// Packed with expand in front of the buttons, it takes up the spare width of the row and so pushes
// them to the right edge.
GtkWidget *spacer(void) {
  GtkWidget *l = gtk_label_new("");
  gtk_widget_show(l);
  return l;
}

// The code column's width: an 11-character code of the widest hex digit
// (either case) in the list's own font, and the gap the list keeps
// between columns.
void codes_fitcolumn(GtkWidget *list, gpointer) {
  GtkTreeViewColumn *column = gtk_tree_view_get_column(GTK_TREE_VIEW(list), 0);
  // The cell list is ours to free but the renderers in it belong to the column, so cell stays
  // usable after g_list_free.
  GList *cells = column ? gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(column)) : nullptr;
  if (!cells)
    return;
  GtkCellRenderer *cell = GTK_CELL_RENDERER(cells->data);
  g_list_free(cells);
  PangoLayout *layout = gtk_widget_create_pango_layout(list, nullptr);
  char widest = '0';
  // Starting below zero makes the first digit count even if it measures 0 pixels wide.
  int best = -1;
  for (const char *d = "0123456789ABCDEFabcdef"; *d; d++) {
    pango_layout_set_text(layout, d, 1);
    int width = 0;
    pango_layout_get_pixel_size(layout, &width, nullptr);
    if (width > best) {
      best = width;
      widest = *d;
    }
  }
  g_object_unref(layout);
  // Six digits, a colon and four digits make 11 characters, plus the terminator. If D is the
  // widest digit, the sample is DDDDDD:DDDD.
  char code[12];
  memset(code, widest, 11);
  code[6] = ':';
  code[11] = '\0';
  // Measuring through the column's own renderer counts its padding as well. The text is taken out
  // again afterwards; the list sets it from the model for each row it draws.
  g_object_set(cell, "text", code, nullptr);
  int min = 0, natural = 0;
  gtk_cell_renderer_get_preferred_width(cell, list, &min, &natural);
  g_object_set(cell, "text", nullptr, nullptr);
  int gap = 0;
  gtk_widget_style_get(list, "horizontal-separator", &gap, nullptr);
  gtk_tree_view_column_set_fixed_width(column, natural + gap);
}

}  // namespace

GtkWidget *create_codes(void) {
  GtkWidget *w = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  ui_win_codes = w;
  ui_gtk_register(w, "codes", w);
  gtk_window_set_title(GTK_WINDOW(w), "Game Genie patch file manager");

  GtkWidget *vb = ui_gtk_add(w, "vbox_codes", gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
  gtk_container_add(GTK_CONTAINER(w), vb);
  GtkWidget *frame = ui_gtk_add(w, "frame_codes", gtk_frame_new("Game Genie codes"));
  gtk_container_set_border_width(GTK_CONTAINER(frame), 4);
  gtk_frame_set_shadow_type(GTK_FRAME(frame), GTK_SHADOW_ETCHED_OUT);
  gtk_box_pack_start(GTK_BOX(vb), frame, TRUE, TRUE, 0);
  GtkWidget *inner = ui_gtk_add(w, "vbox_codesinner", gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
  gtk_container_add(GTK_CONTAINER(frame), inner);

  GtkWidget *sw = ui_gtk_add(w, "scrolledwindow_codes", gtk_scrolled_window_new(nullptr, nullptr));
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(sw), GTK_POLICY_AUTOMATIC,
                                 GTK_POLICY_AUTOMATIC);
  gtk_box_pack_start(GTK_BOX(inner), sw, TRUE, TRUE, 0);
  GtkListStore *store = gtk_list_store_new(2, G_TYPE_STRING, G_TYPE_STRING);
  GtkWidget *list =
      ui_gtk_add(w, "clist_codes", gtk_tree_view_new_with_model(GTK_TREE_MODEL(store)));
  g_object_unref(store);
  gtk_widget_set_size_request(list, 360, 192);
  gtk_container_set_border_width(GTK_CONTAINER(list), 2);
  gtk_container_add(GTK_CONTAINER(sw), list);
  // The scrolled window shows the list's whole requested size.
  gtk_scrolled_window_set_min_content_width(GTK_SCROLLED_WINDOW(sw), 360);
  gtk_scrolled_window_set_min_content_height(GTK_SCROLLED_WINDOW(sw), 192);
  const char *const titles[2][2] = {{"label_code", "Code"}, {"label_name", "Action"}};
  for (int col = 0; col < 2; col++) {
    GtkWidget *title = ui_gtk_add(w, titles[col][0], gtk_label_new(titles[col][1]));
    GtkTreeViewColumn *c = gtk_tree_view_column_new_with_attributes(
        nullptr, gtk_cell_renderer_text_new(), "text", col, nullptr);
    gtk_tree_view_column_set_widget(c, title);
    gtk_tree_view_column_set_sizing(c, GTK_TREE_VIEW_COLUMN_FIXED);
    gtk_tree_view_column_set_fixed_width(c, 80);
    gtk_tree_view_column_set_resizable(c, TRUE);
    gtk_tree_view_append_column(GTK_TREE_VIEW(list), c);
  }
  gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(list), TRUE);
  codes_fitcolumn(list, nullptr);
  g_signal_connect(list, "style-updated", G_CALLBACK(codes_fitcolumn), nullptr);
  GtkTreeSelection *sel = gtk_tree_view_get_selection(GTK_TREE_VIEW(list));
  gtk_tree_selection_set_mode(sel, GTK_SELECTION_MULTIPLE);
  gtk_tree_selection_set_select_function(sel, codes_select, nullptr, nullptr);
  g_signal_connect(list, "button-press-event", G_CALLBACK(on_clist_codes_button_press), nullptr);
  g_signal_connect_after(list, "button-release-event", G_CALLBACK(on_clist_codes_button_release),
                         nullptr);
  g_signal_connect_after(list, "drag-begin", G_CALLBACK(on_clist_codes_drag_begin), nullptr);
  g_signal_connect_after(list, "drag-end", G_CALLBACK(on_clist_codes_drag_end), nullptr);
  g_signal_connect(store, "row-inserted", G_CALLBACK(on_codes_row_inserted), nullptr);

  GtkWidget *row = ui_gtk_add(w, "hbox6", gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0));
  gtk_box_pack_start(GTK_BOX(inner), row, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(row), spacer(), TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(row),
                     button(w, "button_clearsel", "Clear selection",
                            G_CALLBACK(on_button_codes_clearsel_clicked)),
                     FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(row),
                     button(w, "button_deleteall", "Delete all",
                            G_CALLBACK(on_button_codes_deleteall_clicked)),
                     FALSE, FALSE, 0);
  gtk_box_pack_start(
      GTK_BOX(row),
      button(w, "button_delete", "Delete", G_CALLBACK(on_button_codes_delete_clicked)), FALSE,
      FALSE, 0);
  gtk_box_pack_start(
      GTK_BOX(row), button(w, "button_apply", "APPLY", G_CALLBACK(on_button_codes_apply_clicked)),
      FALSE, FALSE, 0);

  row = ui_gtk_add(w, "hbox_addcode", gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0));
  gtk_box_pack_start(GTK_BOX(inner), row, FALSE, FALSE, 0);
  GtkWidget *add = ui_gtk_add(w, "label_add", gtk_label_new("Add:"));
  gtk_widget_set_margin_start(add, 6);
  gtk_widget_set_margin_end(add, 6);
  gtk_widget_set_margin_top(add, 2);
  gtk_widget_set_margin_bottom(add, 2);
  gtk_box_pack_start(GTK_BOX(row), add, FALSE, FALSE, 0);
  GtkWidget *code = ui_gtk_add(w, "entry_code", gtk_entry_new());
  gtk_widget_set_size_request(code, 84, -1);
  gtk_entry_set_width_chars(GTK_ENTRY(code), 11);
  gtk_entry_set_text(GTK_ENTRY(code), "000000:0000");
  gtk_box_pack_start(GTK_BOX(row), code, FALSE, FALSE, 0);
  GtkWidget *action = ui_gtk_add(w, "entry_action", gtk_entry_new());
  gtk_box_pack_start(GTK_BOX(row), action, TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(row),
                     button(w, "button_add", "Add", G_CALLBACK(on_button_codes_add_clicked)),
                     FALSE, FALSE, 0);

  row = ui_gtk_add(w, "hbox_bottom", gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0));
  gtk_box_pack_start(GTK_BOX(vb), row, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(row), spacer(), TRUE, TRUE, 0);
  gtk_box_pack_start(
      GTK_BOX(row), button(w, "button_cancel", "Cancel", G_CALLBACK(on_button_codes_cancel_clicked)),
      FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(row),
                     button(w, "button_ok", "OK", G_CALLBACK(on_button_codes_ok_clicked)), FALSE,
                     FALSE, 0);
  g_signal_connect(w, "delete-event", G_CALLBACK(gtk_widget_hide_on_delete), nullptr);
  return w;
}

// Refills the rows before showing the window, so each opening starts from the core's list. Calling
// it with the window already open discards edits not yet confirmed with OK.
void ui_gtk_codes(void) {
  ui_gtk_codes_refresh();
  gtk_window_present(GTK_WINDOW(ui_win_codes));
}

// Emptying the rows through ui_gtk_codes_deleteall also drops the noted selection order. The new
// rows hold copies of the strings, so the core's list may be cleared later without harming them.
void ui_gtk_codes_refresh(void) {
  GtkListStore *store = codes_store();
  if (!store)
    return;
  ui_gtk_codes_deleteall();
  for (patch_entry *p = patch_patchlist; p; p = p->next)
    append_row(store, p->code, p->description);
}

// The new row exists only in the window until OK. The code is taken as typed, with no check of its
// form and no search for duplicates; a code that cannot be used shows up on APPLY.
void ui_gtk_codes_add(void) {
  GtkListStore *store = codes_store();
  GtkWidget *code = codes_widget("entry_code");
  GtkWidget *action = codes_widget("entry_action");
  if (!store || !code || !action)
    return;
  append_row(store, gtk_entry_get_text(GTK_ENTRY(code)), gtk_entry_get_text(GTK_ENTRY(action)));
}

void ui_gtk_codes_delete(void) {
  GtkTreeView *view = codes_view();
  if (!view)
    return;
  GtkTreeSelection *sel = gtk_tree_view_get_selection(view);
  GtkTreeModel *model;
  GList *rows = gtk_tree_selection_get_selected_rows(sel, &model);
  // Remove from the last row up, so that the earlier paths stay valid. The
  // list would select the row after a deleted one under the cursor.
  rows = g_list_reverse(rows);
  codes_frozen = true;
  for (GList *l = rows; l; l = l->next) {
    GtkTreeIter it;
    if (gtk_tree_model_get_iter(model, &it, (GtkTreePath *)l->data))
      gtk_list_store_remove(GTK_LIST_STORE(model), &it);
  }
  codes_frozen = false;
  g_list_free_full(rows, (GDestroyNotify)gtk_tree_path_free);
}

// Empties the window's rows only; the core's list keeps its codes until OK is pressed.
void ui_gtk_codes_deleteall(void) {
  GtkListStore *store = codes_store();
  if (!store)
    return;
  codes_unselecting = true;
  gtk_list_store_clear(store);
  codes_unselecting = false;
  order_clear();
}

void ui_gtk_codes_clearsel(void) {
  GtkTreeView *view = codes_view();
  if (!view)
    return;
  // Without the flag codes_select would take each request for the side effect of a click, refuse
  // it, and leave the rows selected.
  codes_unselecting = true;
  gtk_tree_selection_unselect_all(gtk_tree_view_get_selection(view));
  codes_unselecting = false;
  // Frees what is left over, such as references to rows deleted earlier, which no unselect request
  // covers.
  order_clear();
}

void ui_gtk_codes_ok(void) {
  GtkListStore *store = codes_store();
  if (!store)
    return;
  // Cleared before the rows are added, as otherwise deleted rows would survive and kept ones would
  // appear twice. The return above comes first, so a missing list never costs the user the codes.
  // Nothing is applied here; that is left to APPLY.
  patch_clearlist();
  GtkTreeIter it;
  GtkTreeModel *model = GTK_TREE_MODEL(store);
  for (gboolean ok = gtk_tree_model_get_iter_first(model, &it); ok;
       ok = gtk_tree_model_iter_next(model, &it)) {
    char *code = nullptr, *action = nullptr;
    // Both strings are fresh copies and are freed after each row.
    gtk_tree_model_get(model, &it, 0, &code, 1, &action, -1);
    patch_addcode(code ? code : "", action ? action : "");
    g_free(code);
    g_free(action);
  }
  gtk_widget_hide(ui_win_codes);
}

// The selected rows, first in the order they were selected, then any other
// selected row in list order.
static std::vector<GtkTreePath *> codes_selection(void) {
  // The paths in the result belong to the caller, who frees each of them.
  std::vector<GtkTreePath *> out;
  GtkTreeView *view = codes_view();
  if (!view)
    return out;
  GtkTreeSelection *sel = gtk_tree_view_get_selection(view);
  // Compares by position, since two path objects for one row are different pointers.
  auto seen = [&](GtkTreePath *p) {
    for (GtkTreePath *q : out)
      if (gtk_tree_path_compare(p, q) == 0)
        return true;
    return false;
  };
  // A noted row counts only if it still exists, is still selected and has not been taken yet; the
  // path of a rejected one is freed at once.
  for (GtkTreeRowReference *r : codes_order) {
    GtkTreePath *p = gtk_tree_row_reference_get_path(r);
    if (p && gtk_tree_selection_path_is_selected(sel, p) && !seen(p))
      out.push_back(p);
    else if (p)
      gtk_tree_path_free(p);
  }
  // Picks up selected rows that have no valid reference. With 4 and 1 noted and 1, 2 and 4
  // selected, the result is 4, 1, 2. Paths are copied because the list is freed together with its
  // own.
  GList *rows = gtk_tree_selection_get_selected_rows(sel, nullptr);
  for (GList *l = rows; l; l = l->next) {
    GtkTreePath *p = (GtkTreePath *)l->data;
    if (!seen(p))
      out.push_back(gtk_tree_path_copy(p));
  }
  g_list_free_full(rows, (GDestroyNotify)gtk_tree_path_free);
  return out;
}

// Works on the rows as they stand in the window, so edits can be applied without pressing OK
// first.
void ui_gtk_codes_apply(void) {
  GtkListStore *store = codes_store();
  bool failed = false;
  if (store) {
    GtkTreeModel *model = GTK_TREE_MODEL(store);
    for (GtkTreePath *p : codes_selection()) {
      GtkTreeIter it;
      if (gtk_tree_model_get_iter(model, &it, p)) {
        char *code = nullptr;
        gtk_tree_model_get(model, &it, 0, &code, -1);
        // A failing code does not stop the ones after it; failures are gathered into a single
        // message at the end.
        if (patch_apply(code ? code : "") != 0)
          failed = true;
        g_free(code);
      }
      gtk_tree_path_free(p);
    }
  }
  fflush(stdout);
  if (failed)
    ui_gtk_msgbox("Unable to apply one or more cheats (either invalid cheat code or out of "
                  "bounds for currently loaded ROM)");
  // Done even when a code failed, because others may have been applied before or after it.
  cpu68k_clearcache();
}
