export function App() {
  return (
    <main>
      <h1>Upload</h1>
    </main>
  );
}
