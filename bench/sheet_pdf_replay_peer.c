/*
 * Each page is painted in a fixed order, fills, segments, outlines, then text, so later kinds lie
 * over earlier ones. One surface and one context serve all the pages. The PDF itself is not kept:
 * cairo hands its output to a callback that only adds up the lengths.
 */
#include "sheet_pdf_replay_peer.h"

#include <cairo/cairo-pdf.h>

static cairo_status_t count_bytes(void* closure, const unsigned char* data, unsigned int length) {
  (void)data;
  *(size_t*)closure += length;
  return CAIRO_STATUS_SUCCESS;
}

size_t replay_pages_to_pdf(const replay_page* pages, int page_count) {
  size_t bytes = 0;
  /* The 1 by 1 point size only stands until the loop sets each page's own. */
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(count_bytes, &bytes, 1, 1);
  cairo_t* cr = cairo_create(surface);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  for (int p = 0; p < page_count; ++p) {
    const replay_page* page = &pages[p];
    /* Must come before anything is drawn on the page. */
    cairo_pdf_surface_set_size(surface, page->width, page->height);
    for (int i = 0; i < page->rect_count; ++i) {
      const replay_rect* r = &page->rects[i];
      cairo_set_source_rgb(cr, r->r, r->g, r->b);
      cairo_rectangle(cr, r->x0, r->y0, r->x1 - r->x0, r->y1 - r->y0);
      cairo_fill(cr);
    }
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    for (int i = 0; i < page->segment_count; ++i) {
      const replay_segment* s = &page->segments[i];
      cairo_set_source_rgb(cr, s->r, s->g, s->b);
      cairo_set_line_width(cr, s->width);
      cairo_move_to(cr, s->x0, s->y0);
      cairo_line_to(cr, s->x1, s->y1);
      cairo_stroke(cr);
    }
    for (int i = 0; i < page->outline_count; ++i) {
      const replay_segment* o = &page->outlines[i];
      cairo_set_source_rgb(cr, o->r, o->g, o->b);
      cairo_set_line_width(cr, o->width);
      /* Corners become an extent: x0 = 10 and x1 = 30 give a width of 20. */
      cairo_rectangle(cr, o->x0, o->y0, o->x1 - o->x0, o->y1 - o->y0);
      cairo_stroke(cr);
    }
    for (int i = 0; i < page->run_count; ++i) {
      const replay_run* run = &page->runs[i];
      cairo_save(cr);
      /* Moving before rotating turns the run about its own corner; the save and restore keep one
         run's transform from adding to the next. */
      cairo_translate(cr, run->x, run->y);
      cairo_rotate(cr, run->angle);
      cairo_set_font_options(cr, options);
      cairo_set_font_face(cr, run->face);
      cairo_set_font_size(cr, run->size);
      cairo_set_source_rgb(cr, run->r, run->g, run->b);
      cairo_show_text_glyphs(cr, run->utf8, run->utf8_length, run->glyphs, run->glyph_count,
                             run->clusters, run->cluster_count, (cairo_text_cluster_flags_t)0);
      cairo_restore(cr);
    }
    cairo_show_page(cr);
  }
  cairo_font_options_destroy(options);
  cairo_destroy(cr);
  /* Finishing writes out what cairo still holds through count_bytes, so bytes is complete only
     after this. */
  cairo_surface_finish(surface);
  const cairo_status_t status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  return status == CAIRO_STATUS_SUCCESS ? bytes : 0;
}
