// Turns a file into a C++ source with a byte array, so the program opens no
// font file at run time. Usage: embed_file INPUT OUTPUT SYMBOL
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: embed_file INPUT OUTPUT SYMBOL\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "embed_file: cannot read %s\n", argv[1]);
    return 1;
  }
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::FILE* out = std::fopen(argv[2], "w");
  if (!out) return 1;
  std::fprintf(out, "#include <cstddef>\nnamespace audimark {\nextern const unsigned char %s[] = {", argv[3]);
  for (std::size_t i = 0; i < bytes.size(); ++i) std::fprintf(out, "%s%u,", i % 24 ? "" : "\n", bytes[i]);
  std::fprintf(out, "\n};\nextern const std::size_t %s_SIZE = %zu;\n}\n", argv[3], bytes.size());
  return std::fclose(out) == 0 ? 0 : 1;
}
