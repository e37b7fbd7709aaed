/* The yardstick for the time to the first frame: a window of the game's size and kind (24-bit
   depth, no swap interval), one clear, one swap, exit. Timed as a whole process beside
   `autoplay --frames 1`. */
#include <GLFW/glfw3.h>

#include <stdio.h>

int main(void) {
  if (!glfwInit()) {
    fprintf(stderr, "bare_glfw_window: GLFW cannot start (no display?)\n");
    return 1;
  }
  glfwWindowHint(GLFW_DEPTH_BITS, 24);
  GLFWwindow *window = glfwCreateWindow(696, 480, "bare_glfw_window", NULL, NULL);
  if (!window) {
    fprintf(stderr, "bare_glfw_window: no window\n");
    glfwTerminate();
    return 1;
  }
  glfwMakeContextCurrent(window);
  glfwSwapInterval(0);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glfwSwapBuffers(window);
  glfwDestroyWindow(window);
  glfwTerminate();
  return 0;
}
