// Drawing picture lines ahead. While a field runs, the first line the front
// end asks for sets a thread of its own drawing the lines after it, one
// after the other to the field's last, from the VDP memories and registers
// as they stand. The front end's requests for those lines, in order, take
// them as drawn. Every write to what lines are drawn from (VRAM, VSRAM, the
// registers, the video set-up) first calls vdp_touch, which stops the
// drawing (after the line under way) and forgets the lines not yet taken:
// those are drawn when asked, and so is the rest of the field - a program
// that changes the picture under the beam once tends to do so again. CRAM is
// not drawn from (the front ends turn colours into pixels themselves). A
// line's sprite collision goes to the status, and its log message to the
// log, when the line is taken, as if it had been drawn then. The output is
// the same as drawing every line when asked.
#include <cstring>
#include <pthread.h>

#include "handoff.h"
#include "vdp.h"

int vdp_drawahead = 1;
bool vdp_ahead = false;   // a run handed over and not yet ended here

namespace {

constexpr unsigned int AHEAD_LINES = 240;   // the most picture lines

// What the worker draws: set here before a run is handed over.
struct ahead_run {
  unsigned int first = 0, end = 0;   // lines first .. end - 1
  unsigned int field = 0;
  uint8_t layers[9] = {};            // the layer switches they are drawn with
};
ahead_run run;

// The lines drawn, by the worker, and their sprite collisions.
struct alignas(64) ahead_line {
  vdp_pixel out[320];
  int32_t collision;
  int32_t hposwarn;   // its sprites' log message, logged when it is taken
};
ahead_line lines[AHEAD_LINES];

kes_handcount ahead_runs;        // runs handed over (the worker sleeps on it)
kes_handcount ahead_drawn;       // lines drawn in the current run (this thread waits on it)
kes_alone<bool> ahead_stop;      // set here: end the run after the line under way
kes_handcount ahead_ended;       // runs ended (drawn to their end or stopped)

uint32_t ahead_count = 0;        // runs handed over, as known here
unsigned int ahead_next = 0;     // the line the front end is expected to ask for next
bool ahead_allowed = false;      // a field is being run
bool ahead_spent = false;        // the field changed under the beam: no more runs in it
bool ahead_started = false;
bool ahead_threaded = false;

void ahead_layers(uint8_t *l)
{
  const uint8_t now[9] = {vdp_layerA, vdp_layerAp, vdp_layerB, vdp_layerBp, vdp_layerW,
                          vdp_layerWp, vdp_layerS, vdp_layerSp, vdp_layerH};
  std::memcpy(l, now, sizeof now);
}

void ahead_worker(void)
{
  uint32_t runs = 0;
  for (;;) {
    runs = kes_waitfor(ahead_runs, [runs](uint32_t c) { return c != runs; }, [] {});
    uint32_t n = 0;
    for (unsigned int l = run.first; l < run.end; l++) {
      if (ahead_stop.v.load(std::memory_order_acquire))
        break;
      ahead_line &d = lines[l];
      d.collision = d.hposwarn = 0;
      vdp_collisionp = &d.collision;
      vdp_hposwarnp = &d.hposwarn;
      vdp_drawline(l, d.out, run.field);
      kes_publish(ahead_drawn, ++n, true);   // fenced: this thread may wait, never the other
    }
    kes_publish(ahead_ended, runs, true);
  }
}

// Ends the run under way: stops the worker after its line and waits for it.
void ahead_end(void)
{
  ahead_stop.v.store(true, std::memory_order_release);
  kes_waitfor(ahead_ended, [](uint32_t c) { return c == ahead_count; },
              [] { ahead_runs.count.v.notify_one(); });
  vdp_ahead = false;
}

// A forked child has no worker: the parent's worker first ends its run.
void ahead_beforefork(void) { vdp_touch(); }
void ahead_forkedchild(void)
{
  ahead_started = ahead_threaded = vdp_ahead = false;
  ahead_count = 0;
  ahead_stop.v.store(false);
  for (kes_handcount *h : {&ahead_runs, &ahead_drawn, &ahead_ended}) {
    h->count.v.store(0);
    h->asleep.v.store(false);
  }
}

// The worker, started when first wanted: with three processors or more, so
// that the processors, the sound and the lines each have one.
bool ahead_ready(void)
{
  if (!ahead_started) {
    ahead_started = true;
    if (kes_processors() < 3 ||
        pthread_atfork(ahead_beforefork, nullptr, ahead_forkedchild) != 0)
      return false;
    if (!kes_startthread(ahead_worker))
      return false;
    ahead_threaded = true;
  }
  return ahead_threaded;
}

// Takes line `line` from the run when it is the one expected and drawn the
// same way; false when it is not (the run is then ended).
bool ahead_take(unsigned int line, vdp_pixel *out, unsigned int field)
{
  uint8_t layers[9];
  ahead_layers(layers);
  if (line != ahead_next || field != run.field || line >= run.end ||
      std::memcmp(layers, run.layers, sizeof layers)) {
    ahead_end();
    return false;
  }
  const uint32_t want = line - run.first + 1;
  kes_waitfor(ahead_drawn, [want](uint32_t c) { return c >= want; },
              [] { ahead_runs.count.v.notify_one(); });
  const ahead_line &d = lines[line];
  std::memcpy(out, d.out, sizeof d.out);
  if (d.collision)
    vdp_collision = 1;
  if (d.hposwarn)
    vdp_hposwarning();
  ahead_next = line + 1;
  if (ahead_next >= run.end)
    ahead_end();
  return true;
}

} // namespace

void vdp_aheadstop(void)
{
  ahead_end();
  ahead_spent = true;
}

void vdp_aheadallow(bool allow)
{
  if (vdp_ahead)
    ahead_end();
  ahead_allowed = allow;
  ahead_spent = false;
}

void vdp_renderline(unsigned int line, vdp_pixel *out, unsigned int field)
{
  if (vdp_ahead && ahead_take(line, out, field))
    return;
  vdp_drawline(line, out, field);
  const unsigned int end = (unsigned int)vdp_vislines;
  if (!ahead_allowed || ahead_spent || !vdp_drawahead || line + 1 >= end || end > AHEAD_LINES ||
      !ahead_ready())
    return;
  run.first = line + 1;
  run.end = end;
  run.field = field;
  ahead_layers(run.layers);
  ahead_next = line + 1;
  ahead_stop.v.store(false, std::memory_order_relaxed);
  ahead_drawn.count.v.store(0, std::memory_order_relaxed);
  vdp_ahead = true;
  kes_publish(ahead_runs, ++ahead_count, false);
}
