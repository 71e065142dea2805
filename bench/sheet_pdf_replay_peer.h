/* The floor the sheet publisher is measured against: pages of recorded
 * filled and stroked rectangles, stroked segments and glyph runs replayed straight into
 * cairo's PDF surface, with nothing read, laid out or decided on the way. */
#ifndef DORVEK_BENCH_SHEET_PDF_REPLAY_PEER_H
#define DORVEK_BENCH_SHEET_PDF_REPLAY_PEER_H

#include <cairo/cairo.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
  double x0, y0, x1, y1;
  double r, g, b;
} replay_rect;

typedef struct {
  double x0, y0, x1, y1, width;
  double r, g, b;
} replay_segment;

/* One face's glyphs of one text line, placed about the text's corner. */
typedef struct {
  cairo_font_face_t* face;
  double size, x, y, angle;
  double r, g, b;
  const char* utf8;
  int utf8_length;
  const cairo_glyph_t* glyphs;
  int glyph_count;
  const cairo_text_cluster_t* clusters;
  int cluster_count;
} replay_run;

typedef struct {
  double width, height;
  const replay_rect* rects;
  int rect_count;
  const replay_segment* segments;
  int segment_count;
  const replay_run* runs;
  int run_count;
  /* Stroked rectangles (a schedule's cells), corner to corner. */
  const replay_segment* outlines;
  int outline_count;
} replay_page;

/* The PDF's length in bytes, 0 when cairo failed. */
size_t replay_pages_to_pdf(const replay_page* pages, int page_count);

#ifdef __cplusplus
}
#endif

#endif
