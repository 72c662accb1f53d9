// The widget registry: every widget of a window is stored on its top-level
// window under a fixed name, with a reference held until the window goes.
#include "gtkui.h"

void ui_gtk_register(GtkWidget *top, const char *name, GtkWidget *w)
{
  g_object_set_data_full(G_OBJECT(top), name, g_object_ref(w), g_object_unref);
}

GtkWidget *ui_gtk_lookup(GtkWidget *top, const char *name)
{
  GtkWidget *w = top ? (GtkWidget *)g_object_get_data(G_OBJECT(top), name) : nullptr;
  if (!w)
    g_warning("Widget not found: %s", name);
  return w;
}

GtkWidget *ui_gtk_add(GtkWidget *top, const char *name, GtkWidget *w)
{
  ui_gtk_register(top, name, w);
  gtk_widget_show(w);
  return w;
}

void ui_gtk_transient(GtkWidget *w)
{
  if (ui_win_main && w != ui_win_main)
    gtk_window_set_transient_for(GTK_WINDOW(w), GTK_WINDOW(ui_win_main));
}
