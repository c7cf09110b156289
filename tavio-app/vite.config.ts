import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";

export default defineConfig({
  plugins: [react(), tailwindcss()],
  server: { host: "127.0.0.1", port: 5173, strictPort: true },
  build: { outDir: "dist", emptyOutDir: true },
  test: {
    projects: [
      {
        extends: true,
        test: { name: "unit", include: ["src/**/*.test.{ts,tsx}"], environment: "node" },
      },
      {
        extends: true,
        test: {
          name: "browser",
          include: ["test/browser/**/*.test.ts"],
          environment: "node",
          testTimeout: 60_000,
          hookTimeout: 60_000,
          // A loaded machine can be slow to paint; polls wait for what a user would wait for.
          expect: { poll: { timeout: 10_000, interval: 50 } },
        },
      },
      {
        extends: true,
        test: { name: "bench", include: ["bench/**/*.bench.ts"], environment: "node", testTimeout: 3_600_000 },
      },
    ],
  },
});
