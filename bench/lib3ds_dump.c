/* lib3ds_dump FILE...: the yardstick of 3dsinfo. Loads each file with lib3ds and prints the
 * same JSON line as 3dsinfo (meshes and materials), so that the two programs do the same work
 * and can be timed as whole processes. Exit status 1 when any file failed. */

#include <lib3ds/file.h>
#include <lib3ds/material.h>
#include <lib3ds/mesh.h>

#include <math.h>
#include <stdio.h>
#include <string.h>

/* Length of the well-formed UTF-8 sequence at text[i], or 0 when there is none. */
static size_t utf8_length(const unsigned char *text, size_t i, size_t size) {
  unsigned char lead = text[i];
  size_t length, k;
  unsigned long code;
  /* The bytes C0 and C1 could only start overlong two-byte forms, so they are refused here and the
     range test below needs no case for length 2. */
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07;
  } else {
    return 0;
  }
  /* A sequence cut off by the end of the text is refused before the loop can read past size. */
  if (i + length > size)
    return 0;
  for (k = 1; k < length; ++k) {
    if ((text[i + k] & 0xC0) != 0x80)
      return 0;
    /* Each continuation byte adds six bits: C3 A9 gives 0x03, then 0x03 << 6 | 0x29 = 0xE9. */
    code = code << 6 | (text[i + k] & 0x3F);
  }
  /* The bit patterns alone still admit overlong forms (E0 80 80 decodes to 0), UTF-16 surrogates
     and codes beyond Unicode's last one. */
  if ((length == 3 && code < 0x800) || (length == 4 && code < 0x10000) || (code >= 0xD800 && code <= 0xDFFF) ||
      code > 0x10FFFF)
    return 0;
  return length;
}

/* Writes s as a quoted JSON string: well-formed UTF-8 passes through unchanged, and what JSON
   forbids inside quotes is escaped. */
static void put_string(const char *s) {
  const unsigned char *text = (const unsigned char *)s;
  size_t size = strlen(s), i = 0;
  putchar('"');
  while (i < size) {
    unsigned char c = text[i];
    if (c >= 0x80) {
      size_t length = utf8_length(text, i, size);
      if (length) {
        fwrite(text + i, 1, length, stdout);
        i += length;
      } else {
        printf("\\u%04x", c);
        ++i;
      }
      continue;
    }
    switch (c) {
    case '"': fputs("\\\"", stdout); break;
    case '\\': fputs("\\\\", stdout); break;
    case '\n': fputs("\\n", stdout); break;
    case '\r': fputs("\\r", stdout); break;
    case '\t': fputs("\\t", stdout); break;
    default:
      if (c < 0x20)
        printf("\\u%04x", c);
      else
        putchar(c);
    }
    ++i;
  }
  putchar('"');
}

/* JSON has no NaN or infinity, so these become null. Nine significant digits are enough to tell
   any two floats apart. */
static void put_number(double value) {
  if (!isfinite(value))
    fputs("null", stdout);
  else
    printf("%.9g", value);
}

static void put_triple(double a, double b, double c) {
  putchar('[');
  put_number(a);
  fputs(", ", stdout);
  put_number(b);
  fputs(", ", stdout);
  put_number(c);
  putchar(']');
}

/* The faces of each material, in the order the materials first appear on the faces. */
static void put_groups(const Lib3dsMesh *mesh) {
  Lib3dsDword i, j;
  int first = 1;
  fputs(", \"groups\": {", stdout);
  for (i = 0; i < mesh->faces; ++i) {
    const char *name = mesh->faceL[i].material;
    long count = 0;
    /* Faces without a material are in no group, so the counts can add up to less than the mesh's
       faces. */
    if (!name[0])
      continue;
    /* An earlier face with the same name means the group is already written: for A, B, A the third
       face stops at j = 0 and is skipped. */
    for (j = 0; j < i; ++j)
      if (strcmp(mesh->faceL[j].material, name) == 0)
        break;
    if (j < i)
      continue;
    /* No face before i has this name, so counting can start at i. */
    for (j = i; j < mesh->faces; ++j)
      count += strcmp(mesh->faceL[j].material, name) == 0;
    /* The separator hangs on first, not on i, because the leading faces may have been skipped. */
    fputs(first ? "" : ", ", stdout);
    put_string(name);
    printf(": %ld", count);
    first = 0;
  }
  putchar('}');
}

static void put_mesh(const Lib3dsMesh *mesh) {
  Lib3dsDword i;
  int smoothed = 0;
  fputs("{\"name\": ", stdout);
  put_string(mesh->name);
  printf(", \"hidden\": %s, \"vertices\": %lu, \"faces\": %lu, \"texverts\": %lu",
         (mesh->object_flags & LIB3DS_OBJECT_HIDDEN) ? "true" : "false", (unsigned long)mesh->points,
         (unsigned long)mesh->faces, (unsigned long)mesh->texels);
  put_groups(mesh);
  /* lib3ds keeps a smoothing mask on every face; a mesh without smoothing groups has all 0. */
  for (i = 0; i < mesh->faces; ++i)
    smoothed |= mesh->faceL[i].smoothing != 0;
  fputs(", \"smooth\": ", stdout);
  /* The array holds one mask per face in face order, zeros included, once any face has a nonzero
     mask. */
  if (smoothed) {
    putchar('[');
    for (i = 0; i < mesh->faces; ++i)
      printf("%s%lu", i ? ", " : "", (unsigned long)mesh->faceL[i].smoothing);
    putchar(']');
  } else {
    fputs("null", stdout);
  }
  /* A mesh without vertices gets no bounds key; the test also guards the read of pointL[0] that
     seeds both corners. */
  if (mesh->points) {
    float low[3], high[3];
    int k;
    for (k = 0; k < 3; ++k)
      low[k] = high[k] = mesh->pointL[0].pos[k];
    for (i = 0; i < mesh->points; ++i)
      for (k = 0; k < 3; ++k) {
        /* fminf and fmaxf return the other operand when one is NaN, so a NaN coordinate does not
           spread into the bounds. */
        low[k] = fminf(low[k], mesh->pointL[i].pos[k]);
        high[k] = fmaxf(high[k], mesh->pointL[i].pos[k]);
      }
    fputs(", \"bounds\": [", stdout);
    put_triple(low[0], low[1], low[2]);
    fputs(", ", stdout);
    put_triple(high[0], high[1], high[2]);
    putchar(']');
  }
  putchar('}');
}

/* Only the first three components are written; the fourth is dropped. */
static void put_colour(const char *key, const Lib3dsRgba c) {
  printf(", \"%s\": ", key);
  put_triple(c[0], c[1], c[2]);
}

static void put_material(const Lib3dsMaterial *m) {
  fputs("{\"name\": ", stdout);
  put_string(m->name);
  put_colour("ambient", m->ambient);
  put_colour("diffuse", m->diffuse);
  put_colour("specular", m->specular);
  fputs(", \"shininess\": ", stdout);
  put_number(m->shininess);
  fputs(", \"shin_strength\": ", stdout);
  put_number(m->shin_strength);
  fputs(", \"transparency\": ", stdout);
  put_number(m->transparency);
  fputs(", \"texture\": ", stdout);
  put_string(m->texture1_map.name);
  putchar('}');
}

int main(int argc, char **argv) {
  int i, failed = 0;
  if (argc < 2) {
    fputs("usage: lib3ds_dump FILE...\n", stderr);
    return 2;
  }
  for (i = 1; i < argc; ++i) {
    Lib3dsFile *file = lib3ds_file_load(argv[i]);
    fputs("{\"file\": ", stdout);
    put_string(argv[i]);
    if (!file) {
      fputs(", \"error\": \"lib3ds could not load the file\"}\n", stdout);
      /* A failed file still gets its own JSON line, and the remaining files are still processed. */
      failed = 1;
      continue;
    }
    {
      const Lib3dsMesh *mesh;
      const Lib3dsMaterial *material;
      fputs(", \"meshes\": [", stdout);
      for (mesh = file->meshes; mesh; mesh = mesh->next) {
        fputs(mesh == file->meshes ? "" : ", ", stdout);
        put_mesh(mesh);
      }
      fputs("], \"materials\": [", stdout);
      for (material = file->materials; material; material = material->next) {
        fputs(material == file->materials ? "" : ", ", stdout);
        put_material(material);
      }
      fputs("]}\n", stdout);
    }
    /* The meshes and materials walked above belong to file, so it is freed only after they are
       printed. */
    lib3ds_file_free(file);
  }
  return failed;
}
