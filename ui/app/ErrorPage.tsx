// Shown inside the frame for a route that names no screen.
export function ErrorPage({ status, message }: { status: number; message: string }) {
  return (
    <section class="page error-page">
      <h1>{status}</h1>
      <p>{message}</p>
    </section>
  );
}
