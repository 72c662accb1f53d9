// The main module: start-up, the cartridge image and its header, the machine
// resets, and the settings shared by both programs.
#pragma once
#include <csignal>
#include <cstddef>
#include <cstdint>

struct cartinfo {
  char console[17];
  char maker[17];
  char name_domestic[49];
  char name_overseas[49];
  int32_t prodtype;        // 1 "GM", 2 "AI", else 0
  char version[13];
  uint16_t checksum;       // computed over the image from 0x200
  char memo[29];
  char country[17];
  uint8_t flag_japan;
  uint8_t flag_usa;
  uint8_t flag_europe;
  uint8_t hardware;
};

extern uint8_t *cpu68k_rom;       // cartridge image, 68000 byte order; NULL when none
extern uint32_t cpu68k_romlen;    // its length in bytes; 0 when none
extern int kes_romalloc;          // 1 when the image was allocated by kes_loadimage
extern char kes_leafname[128];
extern cartinfo kes_cartinfo;
extern int kes_modifiedrom;
extern volatile int kes_quit;
extern volatile sig_atomic_t kes_signal;   // the signal that asked the loop to end; 0 none
extern int kes_debugmode;
extern int kes_autodetect;
extern int kes_musiclog;          // 0 none, 1 GYM, 2 KXM

// Built-in welcome cartridge (windowed program only); 16 zero bytes follow it.
extern uint8_t initcart[];
extern unsigned int initcart_len;

// The six module initialisers in their start-up order; a failure ends the
// program with its "Failed to initialise ..." message.
void kes_initmodules(void);
// The handler of SIGINT, SIGTERM and SIGHUP: it only records the signal in
// kes_signal and sets kes_quit, so that the front end's loop ends after the
// field under way and the front end finishes its files as at a normal end.
// A second SIGINT before that (the loop cannot end: a long wait, a modal
// window) ends the process at once with status 0, in debug mode after the
// "Bye!" lines; a repeated SIGTERM or SIGHUP only asks again. It calls
// nothing that is unsafe in a handler.
void kes_sighandler(int sig);
// Installs handler for SIGINT, SIGTERM and SIGHUP (interrupted system calls
// restart); a SIGHUP ignored when the program started, as under nohup, stays
// ignored.
void kes_catchsignals(void (*handler)(int));
const char *kes_loadimage(const char *path);
int kes_loadmemrom(uint8_t *data, uint32_t length);
int kes_reset(void);
void kes_softreset(void);
void kes_setupcartinfo(void);
void kes_nicetext(char *out, const uint8_t *in, int n);
uint16_t kes_checksum(const uint8_t *data, uint32_t length);
// Text from a cartridge or a state, made fit for a log line or a terminal:
// copies in into out (size bytes, at least 1; longer text is cut) with every
// byte below 0x20, 0x7F and every byte above shown as '?'. Returns out.
const char *kes_logtext(char *out, size_t size, const char *in);

// Bytes of zeroes kept behind every installed image, so that fetches, the
// pre-decoder and DMA reading past the last byte stay inside the buffer.
constexpr uint32_t KES_ROM_PAD = 16;
