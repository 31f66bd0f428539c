#pragma once
// The subcommands of platformtool. Each takes its own argument vector, whose
// first entry is the subcommand's name (main passes argc - 1, argv + 1), and
// answers the process status: 0 done, 1 failed, 2 bad arguments (the usage
// is printed on standard error).

// image <in.png|in.jpg|in.tga> <out.tga>: decodes the image and writes it as a Targa file.
int RunImageCommand(int argc, char** argv);

// font <face> <size> <text>: loads the font and prints the face chosen and
// the text's extent in pixels (numbers in the C locale).
int RunFontCommand(int argc, char** argv);
